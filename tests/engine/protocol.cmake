vorn_add_test(NAME protocol_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PatchRulesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CatalogueTest.cpp
  LIBS vorn_engine)
