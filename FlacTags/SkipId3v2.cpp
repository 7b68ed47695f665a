#include "FlacTags/SkipId3v2.h"

#include <cstring>

#include "Platform/ReadUpTo.h"

namespace FlacTags {

std::int64_t SkipID3v2(Platform::TStream& stream) {
    std::uint8_t header[10] = {};
    stream.Seek(0, Platform::SeekOrigin::Begin);
    const std::size_t got = Platform::ReadUpTo(stream, header, sizeof header);
    if (got < 3 || std::memcmp(header, "ID3", 3) != 0) return 0;
    // A 28-bit synchsafe number: seven low bits of each byte, most significant first.
    std::int64_t size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (header[i] & 0x7F);
    size += 10;
    if (size > stream.Size()) return 0;
    return size;
}

}  // namespace FlacTags
