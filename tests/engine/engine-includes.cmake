# The engine is a library of the standard library alone: no SDK, UI, MIDI, audio
# or JSON header may creep in.
add_test(NAME EngineIncludes.StandardLibraryOnly
  COMMAND ${CMAKE_COMMAND} -DENGINE_DIR=${PROJECT_SOURCE_DIR}/engine
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckStandardIncludes.cmake)
