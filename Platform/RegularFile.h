// Whether a path names a regular file (links followed): not a folder, pipe,
// socket or device, whose reads could block or never end.
#pragma once

#include <string>

namespace Platform {

bool IsRegularFile(const std::string& path);

}  // namespace Platform
