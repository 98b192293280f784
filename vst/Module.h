#pragma once

#include <string>

namespace vorn {

// The module's entry and exit bookkeeping: hosts may enter several times.
namespace module {
// Tests only: an absolute folder that stands in for the user's home folder
// (the shared folder and the settings), read at the first module entry.
constexpr const char* kTestHomeVariable = "VORN_TEST_HOME";

// True on every entry; the first one prepares the module.
bool enter(void* sharedLibraryHandle);
// False without a matching entry; the last exit releases what the module holds.
bool exit();
// How many entries are open.
int entries();
// The folder of the bundle this code was loaded from ("…/Vorn.vst3"), found
// from inside through the dynamic loader; empty when it is not in a bundle.
std::string bundleFolder();
} // namespace module

} // namespace vorn
