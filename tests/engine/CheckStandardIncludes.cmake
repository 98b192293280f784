# Fails when a file of the engine includes anything but a standard header or
# another header of the engine itself.
set(standard
  algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
  climits cmath compare concepts cstddef cstdint cstdio cstdlib cstring ctime cwchar deque
  exception functional initializer_list iomanip ios iosfwd iostream istream iterator limits
  list map memory mutex new numbers numeric optional ostream queue random ratio set span
  sstream stdexcept string string_view system_error thread tuple type_traits typeinfo
  unordered_map unordered_set utility variant vector
  # processor intrinsics of the compiler: the floating-point mode and the voice lanes
  xmmintrin.h emmintrin.h immintrin.h)
file(GLOB files ${ENGINE_DIR}/*.h ${ENGINE_DIR}/*.cpp)
set(bad "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "<([^>]+)>")
      list(FIND standard "${CMAKE_MATCH_1}" found)
      if(found EQUAL -1)
        list(APPEND bad "${file}: <${CMAKE_MATCH_1}>")
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      if(NOT EXISTS ${ENGINE_DIR}/${CMAKE_MATCH_1})
        list(APPEND bad "${file}: \"${CMAKE_MATCH_1}\"")
      endif()
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" text "${bad}")
  message(FATAL_ERROR "Engine files include what is not the standard library:\n${text}")
endif()
