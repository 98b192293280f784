# Every ROM program rendered through the engine: usable levels, and behaviour in
# time and pitch that fits its name.
vorn_add_test(NAME bank_sound_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FactoryBankSoundTest.cpp
  LIBS vorn_engine factory_bank_core factory_bank_chord)
