#pragma once

#include <cstdint>
#include <span>

namespace foundation {

// Walks the objects of a binary property list ("bplist00") without reading it
// into a tree, so that input the property-list library cannot read safely is
// refused before the library sees it. True when: the trailer, the offset table
// and every object lie within the bytes; every reference names an object; no
// string holds a zero code unit (the library fails an assertion on such a
// dictionary key); no container holds itself; containers nest at most
// `maxDepth` deep below the top object; and the tree, with shared objects
// counted each time they are referenced, holds no more values than the bytes
// hold references (writers share strings and numbers, never containers).
bool binaryPropertyListIsReadable(std::span<const std::uint8_t> bytes, int maxDepth);

} // namespace foundation
