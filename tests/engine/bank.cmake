# The ROM bank: its rules, and that engine/FactoryPatches.cpp is what
# tools/factory-bank makes.
vorn_add_test(NAME bank_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FactoryBankTest.cpp
  LIBS vorn_engine factory_bank_core)
add_test(NAME factory_bank_source_is_current
  COMMAND factory-bank --check ${PROJECT_SOURCE_DIR}/engine/FactoryPatches.cpp)
