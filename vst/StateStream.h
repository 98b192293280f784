#pragma once

#include <cstdint>

namespace vorn {

// The state stream a host stores in its project, little-endian:
//
//   magic   i32  0x564F524E (stored 4E 52 4F 56)
//   version i32  2 (1 is still read)
//   L       u32  engine blob length, at most 0x4000000 when read
//   blob    L bytes, the engine's state blob
//   E       u32  editor state length, 0 when none
//   editor  E bytes, opaque, at most 0xFFFFF when read
//   volume  f32  the master volume (version 2)
namespace state {
constexpr std::int32_t kMagic = 0x564F524E;
constexpr std::int32_t kVersion = 2;
constexpr std::int32_t kFirstVersion = 1;
constexpr std::uint32_t kMaxEngineBytes = 0x4000000;
constexpr std::uint32_t kMaxEditorBytes = 0xFFFFF;
} // namespace state

} // namespace vorn
