#pragma once

#include <filesystem>
#include <vector>

// Where every Vorn process of the user keeps its shared files: the real home's
// ".local/share/Halwick/Vorn". Every call works the location out again and
// creates the folder (and any missing folder above it); a failure is ignored
// and the location returned all the same.
std::filesystem::path sharedFolderURL();

// The older folders whose library the patch library takes over once: "Tessel"
// and then "Vorn" in the user's Application Support folder, whether or not they
// exist, leaving out one that is the shared folder itself.
std::vector<std::filesystem::path> legacyFolderURLs();
