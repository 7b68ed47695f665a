/*
 * Works out how much extra padding makes moved old bytes land on whole blocks.
 */
#include "Platform/SharedBlocks.h"

namespace Platform {

std::int64_t PaddingToShareBlocks(std::int64_t shift, std::int64_t block) {
    if (block <= 1) return 0;
    // The remainder of a negative number is negative or zero, hence the second step: shift 5000
    // and block 4096 give -904, then 3192, and 5000 + 3192 is 8192.
    return ((-shift) % block + block) % block;
}

std::int64_t PaddingForSharedBlocks(const TPaddingRoom& room, std::int64_t block) {
    if (block <= 1 || room.Shift == 0 || (room.MovedBytes >= 0 && room.MovedBytes < block)) return 0;
    const std::int64_t extra = PaddingToShareBlocks(room.Shift, block);
    return extra <= room.MaxExtra ? extra : 0;
}

}  // namespace Platform
