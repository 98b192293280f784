# The voice lanes against the scalar voice, on every path the processor has.
vorn_add_test(NAME voice_lanes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VoiceLanesTest.cpp
  LIBS vorn_engine)
# The baseline stays x86-64: AVX2 only inside its kernel's file, and no FMA anywhere.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  find_program(VORN_OBJDUMP objdump REQUIRED)
  find_program(VORN_NM nm REQUIRED)
  add_test(NAME EngineInstructionSets.Avx2OnlyInItsKernel
    COMMAND ${CMAKE_COMMAND} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:vorn_engine>, >"
            -DOBJDUMP=${VORN_OBJDUMP} -DNM=${VORN_NM}
            -P ${CMAKE_CURRENT_LIST_DIR}/CheckInstructionSets.cmake)
endif()
