vorn_add_test(NAME sysex_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SysexMessagesTest.cpp
  LIBS vorn_engine)
