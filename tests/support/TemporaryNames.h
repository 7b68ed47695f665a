// Temporary files of a save, as the tests look for them.
#pragma once

#include <filesystem>
#include <string>

#include "Platform/FileSystem.h"
#include "Platform/TemporaryFiles.h"

namespace test {

// A file name of the longest length a folder entry can have, ending in
// extension: no temporary name beside it fits the file system, so a save
// that needs one fails at that step.
inline std::string LongestNameWithoutRoomForATemporaryName(const std::string& extension) {
    return std::string(255 - extension.size(), 'n') + extension;
}

// Whether a temporary file of ours for path stands beside it.
inline bool HasTemporaryFileBeside(const std::string& path) {
    const std::string name = Platform::ExtractFileName(path);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        if (Platform::IsTemporaryNameFor(name, entry.path().filename())) return true;
    return false;
}

}  // namespace test
