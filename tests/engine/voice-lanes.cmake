# The voice lanes against the scalar voice, on every path the processor has.
vorn_add_test(NAME voice_lanes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceLanesTest.cpp
  LIBS vorn_engine)
