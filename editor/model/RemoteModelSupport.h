#pragma once

// Helpers shared by the files of RemoteModel; not for other users.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {
class UserDefaults;
}

namespace remotemodel {

std::optional<std::string> readString(foundation::UserDefaults& defaults, const std::string& key);
std::optional<std::int64_t> readInteger(foundation::UserDefaults& defaults, const std::string& key);
void writeString(foundation::UserDefaults& defaults, const std::string& key,
                 const std::string& value);
void writeInteger(foundation::UserDefaults& defaults, const std::string& key, std::int64_t value);
void writeBool(foundation::UserDefaults& defaults, const std::string& key, bool value);

// The text without leading and trailing spaces and tabs.
std::string trimmed(std::string_view text);

// Seconds of the pauses the model queues.
inline constexpr double kGapRequest = 0.1;
inline constexpr double kGapDump = 0.15;
inline constexpr double kGapStore = 0.3;
inline constexpr double kGapMasterRequest = 0.2;

} // namespace remotemodel
