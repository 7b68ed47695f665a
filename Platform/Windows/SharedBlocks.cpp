#include "Platform/SharedBlocks.h"

namespace Platform {

// Windows gives no preferred I/O size for an open file; 4096 bytes is the
// cluster of NTFS volumes up to 16 TB. No blocks are shared on Windows
// (below), so no save's layout depends on it.
std::int64_t FileBlockSize(TFileHandle) { return 4096; }

// Block cloning exists on Windows only on ReFS volumes (a duplicate-extents
// request), which cannot be tried here; every rewrite copies its bytes, and
// its padding stays what the format's writer chose.
std::int64_t SharedBlockSize(TFileHandle, TFileHandle) { return 0; }

}  // namespace Platform
