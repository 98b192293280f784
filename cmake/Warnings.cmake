# Project-wide compile settings: warnings are errors; floating point is never
# contracted or relaxed, so that rendered audio does not depend on the compiler.
add_compile_options(
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wimplicit-fallthrough -Wnon-virtual-dtor -Wold-style-cast
  -ffp-contract=off -fno-fast-math)

# The sanitizers' instrumentation confuses GCC's flow analysis into false
# "may be used uninitialized" reports inside the standard library (variant, map);
# the release build keeps the warning.
if(NOT VORN_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(VORN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VORN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VORN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VORN_SANITIZE must be empty, address or thread")
endif()

# Adds a GoogleTest executable and registers its tests with CTest.
# vorn_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [SERIAL])
# SERIAL: CTest runs these tests alone (tests against a live JACK server,
# whose clients miss their deadlines on a machine loaded by other tests).
function(vorn_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  include(GoogleTest)
  set(properties RUN_SERIAL ${T_SERIAL})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
