// Room on the disk for a file's growth, taken before its first old byte
// changes.
#pragma once

#include <cstdint>

#include "Platform/FileStream.h"

namespace Platform {

// Reserves the disk's room for count bytes of the file from offset on,
// without changing its size, so that later writes there do not fail for
// want of room. Throws EWriteError when the disk (or the user's quota) has
// no room; a file system that cannot reserve is left alone, as is every
// file on Windows, where nothing is reserved.
void ReserveSpace(TFileStream& file, std::int64_t offset, std::int64_t count);

}  // namespace Platform
