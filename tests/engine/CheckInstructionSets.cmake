# Fails when a file of the engine other than the AVX2 voice kernel uses AVX registers
# (the baseline must stay plain x86-64), when any file uses a fused multiply-add, or
# when the AVX2 kernel's file exports more than its entry point (an inline function
# built for AVX2 and shared with the rest could be called on a processor without it).
separate_arguments(objects UNIX_COMMAND "${OBJECTS}")
set(bad "")
foreach(object ${objects})
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object}
                  OUTPUT_VARIABLE code RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND bad "${object}: objdump failed")
    continue()
  endif()
  if(code MATCHES "vfn?m(add|sub)")
    list(APPEND bad "${object}: fused multiply-add")
  endif()
  if(object MATCHES "VoiceLanesAvx2")
    execute_process(COMMAND ${NM} -C --defined-only --extern-only ${object}
                    OUTPUT_VARIABLE symbols)
    string(REGEX REPLACE "[^\n]*(DW\\.ref\\.__gxx_personality_v0|renderLanesAvx2)[^\n]*\n?" ""
           others "${symbols}")
    if(NOT others STREQUAL "")
      list(APPEND bad "${object}: exports more than its kernel:\n${others}")
    endif()
  elseif(code MATCHES "%ymm")
    list(APPEND bad "${object}: AVX registers outside the AVX2 kernel")
  endif()
endforeach()
if(bad)
  string(REPLACE ";" "\n" text "${bad}")
  message(FATAL_ERROR "${text}")
endif()
