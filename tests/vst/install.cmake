# `cmake --install` puts the bundle where Linux hosts and packagers expect it:
# <prefix>/lib/vst3/Vorn.vst3/Contents/x86_64-linux/Vorn.so, loadable as built.
# Run with -DBUILD=<build folder> -DPREFIX=<empty folder>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component vst3 --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(library ${PREFIX}/lib/vst3/Vorn.vst3/Contents/x86_64-linux/Vorn.so)
if(NOT EXISTS ${library})
  message(FATAL_ERROR "no ${library}")
endif()
execute_process(COMMAND nm -D --defined-only ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
foreach(name GetPluginFactory ModuleEntry ModuleExit)
  if(NOT symbols MATCHES " T ${name}\n")
    message(FATAL_ERROR "${library} does not export ${name}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
