vorn_add_test(NAME engine_paths_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnginePathsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/EngineDropsTest.cpp
  LIBS vorn_engine)
