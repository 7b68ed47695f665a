/*
 * Tells whether a path, with links followed, leads to a regular file.
 */
#include "Platform/RegularFile.h"

#include <sys/stat.h>

namespace Platform {

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace Platform
