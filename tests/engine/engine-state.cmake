vorn_add_test(NAME engine_state_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineStateBlobTest.cpp
  LIBS vorn_engine)
