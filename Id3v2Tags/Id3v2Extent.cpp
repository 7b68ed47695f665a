#include "Id3v2Tags/Id3v2Extent.h"

#include "Platform/Exceptions.h"
#include "Platform/ReadUpTo.h"

namespace Id3v2 {

bool HasID3v2Identifier(Platform::TStream& stream) {
    // Fewer than three bytes there hold no identifier; a failed read passes.
    std::uint8_t magic[3];
    return Platform::ReadUpTo(stream, magic, sizeof magic) == sizeof magic && magic[0] == 'I' && magic[1] == 'D' &&
           magic[2] == '3';
}

std::uint64_t ReadID3v2Extent(Platform::TStream& stream, std::int64_t position) {
    // A stream too short for a tag header holds no tag (0).
    return ReadId3v2TagSize(stream, position);
}

}  // namespace Id3v2
