vorn_add_test(NAME dsp_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GeneratorsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LadderFilterTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VoiceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/VoiceAudioTest.cpp
  LIBS vorn_engine)
