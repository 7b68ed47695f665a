#include "Id3v2Tags/Id3v2Extent.h"

#include <exception>

namespace Id3v2 {

namespace {
constexpr std::uint8_t kFooterPresent = 0x10;
}  // namespace

std::array<std::uint8_t, 4> EncodeSyncsafe(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 21 & 0x7F), static_cast<std::uint8_t>(value >> 14 & 0x7F),
            static_cast<std::uint8_t>(value >> 7 & 0x7F), static_cast<std::uint8_t>(value & 0x7F)};
}

std::uint32_t DecodeSyncsafe(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value * 128 + (bytes[i] & 0x7F);
    return value;
}

bool HasID3v2Identifier(Platform::TStream& stream) {
    try {
        std::uint8_t magic[3];
        stream.ReadBuffer(magic, sizeof magic);
        return magic[0] == 'I' && magic[1] == 'D' && magic[2] == '3';
    } catch (const std::exception&) {
        return false;
    }
}

std::uint64_t ReadID3v2Extent(Platform::TStream& stream, std::int64_t position) {
    std::uint64_t extent = 0;
    try {
        stream.SetPosition(position);
        if (HasID3v2Identifier(stream)) {
            // version, revision, flags, syncsafe size
            std::uint8_t rest[7];
            stream.ReadBuffer(rest, sizeof rest);
            extent = std::uint64_t{DecodeSyncsafe(rest + 3)} + 10;
            if (rest[0] == 4 && (rest[2] & kFooterPresent) != 0) extent += 10;
        }
    } catch (const std::exception&) {
        extent = 0;
    }
    try {
        stream.SetPosition(position);
    } catch (const std::exception&) {
    }
    return extent;
}

}  // namespace Id3v2
