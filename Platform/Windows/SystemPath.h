// The long form of a path that the system's file calls take beyond MAX_PATH.
#pragma once

#include <string>

namespace Platform {

// Full paths from this many characters on are handed over in their long
// form: the limit of a folder's path (MAX_PATH less the room of an 8.3 file
// name), below the 260 of a file's, so that both are covered.
constexpr std::size_t kLongPathFrom = 248;

// The long form of a full path (as GetFullPathNameW gives it, separators
// "\", no "." or ".." parts): "\\?\C:\..." for a drive path,
// "\\?\UNC\server\share\..." for a UNC path. Any other path (a device path
// "\\.\...", one already in a long form) comes back as it is.
std::wstring LongPathForm(std::wstring full_path);

}  // namespace Platform
