/*
 * Bounds the shared ID3v2 size probe by the stream's length.
 */
#include "FlacTags/SkipId3v2.h"

#include "OggTags/LeadingId3v2.h"

namespace FlacTags {

std::int64_t SkipID3v2(Platform::TStream& stream) {
    const std::uint64_t size = OggTags::LeadingId3v2Size(stream, 0);
    // Compared unsigned before the cast, so a huge size cannot turn negative.
    return size > static_cast<std::uint64_t>(stream.Size()) ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace FlacTags
