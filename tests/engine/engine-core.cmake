vorn_add_test(NAME engine_store_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineStoreTest.cpp
  LIBS vorn_engine LABELS threaded)
vorn_add_test(NAME engine_midi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineMidiTest.cpp
  LIBS vorn_engine)
# Its own program: it replaces the global allocation functions.
vorn_add_test(NAME render_allocation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderAllocationTest.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/CountingAllocator.cpp
  LIBS vorn_engine)
vorn_add_test(NAME engine_render_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineRenderTest.cpp
  LIBS vorn_engine)
