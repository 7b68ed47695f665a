/*
 * Works out a leading ID3v2 tag's length from its header alone, without reading the body.
 */
#include "OggTags/LeadingId3v2.h"

#include "Platform/ReadUpTo.h"

namespace OggTags {

std::uint64_t LeadingId3v2Size(Platform::TStream& stream, std::int64_t position) {
    std::uint8_t header[10];
    stream.SetPosition(position);
    const std::size_t got = Platform::ReadUpTo(stream, header, sizeof header);
    // Done before the checks, so the early return of 0 leaves the stream at position too.
    stream.SetPosition(position);
    if (got != sizeof header || header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    std::uint64_t size = 0;
    // Seven bits per byte, top bit ignored: 0, 0, 2, 1 give 2 * 128 + 1 = 257.
    for (int i = 6; i < 10; ++i) size = size * 128 + (header[i] & 0x7F);
    const bool footer = header[3] == 4 && (header[5] & 0x10) != 0;
    return sizeof header + size + (footer ? 10 : 0);
}

}  // namespace OggTags
