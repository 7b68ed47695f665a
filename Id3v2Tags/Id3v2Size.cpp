/*
 * Packs sizes into four 7-bit bytes and back, and measures a tag from its header alone:
 * ReadId3v2TagSize fetches the ten bytes and Id3v2TagSize interprets them.
 */
#include "Id3v2Tags/Id3v2Size.h"

#include "Platform/ReadUpTo.h"

namespace Id3v2 {

namespace {
constexpr std::uint8_t kFooterPresent = 0x10;
constexpr std::uint64_t kFooterSize = 10;
}  // namespace

// 300 is 2 * 128 + 44, so it becomes 00 00 02 2C.
std::array<std::uint8_t, 4> EncodeSyncsafe(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 21 & 0x7F), static_cast<std::uint8_t>(value >> 14 & 0x7F),
            static_cast<std::uint8_t>(value >> 7 & 0x7F), static_cast<std::uint8_t>(value & 0x7F)};
}

std::uint32_t DecodeSyncsafe(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    // A set top bit is dropped, not rejected: 00 00 82 2C also gives 300.
    for (int i = 0; i < 4; ++i) value = value * 128 + (bytes[i] & 0x7F);
    return value;
}

std::uint64_t Id3v2TagSize(const std::uint8_t* header) {
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    // version, revision, flags, syncsafe size
    std::uint64_t size = kId3v2HeaderSize + DecodeSyncsafe(header + 6);
    // The declared size leaves the footer out, so it is added here.
    if (header[3] == 4 && (header[5] & kFooterPresent) != 0) size += kFooterSize;
    return size;
}

std::uint64_t ReadId3v2TagSize(Platform::TStream& stream, std::int64_t position) {
    std::uint8_t header[kId3v2HeaderSize];
    stream.SetPosition(position);
    const std::size_t got = Platform::ReadUpTo(stream, header, sizeof header);
    stream.SetPosition(position);
    return got == sizeof header ? Id3v2TagSize(header) : 0;
}

}  // namespace Id3v2
