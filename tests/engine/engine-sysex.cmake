vorn_add_test(NAME engine_sysex_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineSysexTest.cpp
  LIBS vorn_engine)
