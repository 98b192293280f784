vorn_add_test(NAME engine_multi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MultiTest.cpp
  LIBS vorn_engine
  LABELS threaded)
