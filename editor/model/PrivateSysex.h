#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// The private SysEx messages between the editor and the instrument:
// F0 7D 'Q' 'K' <command> <data...> F7.
namespace PrivateSysex {

inline constexpr std::uint8_t kFavouriteSet = 0x01;
inline constexpr std::uint8_t kFavouritesRequest = 0x02;
inline constexpr std::uint8_t kFavouritesReply = 0x03;
inline constexpr std::uint8_t kExtensionValues = 0x10;
inline constexpr std::uint8_t kExtensionRequest = 0x11;

// The message `command` carrying `data` (each byte as given).
std::vector<std::uint8_t> message(std::uint8_t command,
                                  std::initializer_list<std::uint8_t> data = {});

// Whether `m` (a SysEx message) is the private message `command`, at least
// `minimumSize` bytes long, F0 and F7 included.
bool isMessage(std::span<const std::uint8_t> m, std::uint8_t command, std::size_t minimumSize);

} // namespace PrivateSysex
