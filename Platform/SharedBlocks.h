// Blocks that a copy need not move. On file systems that share extents
// between files (XFS, Btrfs, bcachefs, OCFS2), the kernel makes a copy
// between two files without moving data when the source offset, the
// destination offset and the length are whole blocks. A rewrite whose old
// data moves by a whole number of blocks then costs about as much as writing
// its new bytes; everywhere else blocks are copied as before.
#pragma once

#include <cstdint>

#include "Platform/FileHandle.h"
#include "Platform/SavePlan.h"

namespace Platform {

// The block size at which the kernel shares blocks between the open files
// old_file and new_file, or 0 where it copies them. Asks the kernel by
// cloning the first block of old_file into new_file, which must be empty and
// is left empty, positioned at its start. Always 0 on Windows.
std::int64_t SharedBlockSize(TFileHandle old_file, TFileHandle new_file);

// Bytes of padding (0 to block - 1) that make data moved by shift bytes land
// on a whole block; 0 when block is 0.
std::int64_t PaddingToShareBlocks(std::int64_t shift, std::int64_t block);

// The rule by which rewrites share blocks, in one place: the padding (0 when
// none) that a pieces plan with this room gets where the kernel shares blocks
// of block bytes, so that its old bytes move by whole blocks. None when
// nothing moves, when fewer than a block of bytes move (where the room
// counts them), or when the room cannot take it.
std::int64_t PaddingForSharedBlocks(const TPaddingRoom& room, std::int64_t block);

// The block size of the file system that holds the open file (its preferred
// I/O size; at least 1).
std::int64_t FileBlockSize(TFileHandle file);

}  // namespace Platform
