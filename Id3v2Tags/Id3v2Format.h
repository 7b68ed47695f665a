// The numbers of the ID3v2 layout that the writing and the reading of tags
// share: the tag header's flag bits, the frame flag bits of each version,
// the frame header sizes and the text encodings of frame contents.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Id3v2 {

// Flags of the tag header (its sixth byte).
inline constexpr std::uint8_t kTagUnsynchronised = 0x80;
inline constexpr std::uint8_t kTagExtendedHeader = 0x40;  // 2.3 and 2.4
inline constexpr std::uint8_t kTagCompressed22 = 0x40;    // 2.2: the same bit says the tag is compressed
inline constexpr std::uint8_t kTagExperimental = 0x20;

// Frame headers: ID, size and (2.3, 2.4) two flag bytes.
inline constexpr std::size_t kFrameHeaderSize = 10;
inline constexpr std::size_t kFrameHeaderSize22 = 6;  // a three-letter ID and a 24-bit size, no flags

// Frame flags of ID3v2.3, the two bytes as one big-endian word.
namespace FrameFlags3 {
inline constexpr std::uint16_t TagAlterPreservation = 0x8000;
inline constexpr std::uint16_t FileAlterPreservation = 0x4000;
inline constexpr std::uint16_t ReadOnly = 0x2000;
inline constexpr std::uint16_t Compressed = 0x0080;
inline constexpr std::uint16_t Encrypted = 0x0040;
inline constexpr std::uint16_t GroupingIdentity = 0x0020;
}  // namespace FrameFlags3

// Frame flags of ID3v2.4.
namespace FrameFlags4 {
inline constexpr std::uint16_t TagAlterPreservation = 0x4000;
inline constexpr std::uint16_t FileAlterPreservation = 0x2000;
inline constexpr std::uint16_t ReadOnly = 0x1000;
inline constexpr std::uint16_t GroupingIdentity = 0x0040;
inline constexpr std::uint16_t Compressed = 0x0008;
inline constexpr std::uint16_t Encrypted = 0x0004;
inline constexpr std::uint16_t Unsynchronised = 0x0002;
inline constexpr std::uint16_t DataLengthIndicator = 0x0001;
}  // namespace FrameFlags4

// The bytes behind a frame header that the flags announce (2.4: a group
// byte, then a syncsafe data length).
inline constexpr std::size_t kGroupIdentifierSize = 1;
inline constexpr std::size_t kDataLengthSize = 4;

// Text encodings, the first byte of a text, comment or picture frame.
inline constexpr std::uint8_t kEncodingLatin1 = 0x00;
inline constexpr std::uint8_t kEncodingUtf16WithBom = 0x01;  // the one this library writes
inline constexpr std::uint8_t kEncodingUtf16BigEndian = 0x02;

// Whether texts of an encoding end with two zero bytes, not one.
constexpr bool IsTwoByteEncoding(std::uint8_t encoding) {
    return encoding == kEncodingUtf16WithBom || encoding == kEncodingUtf16BigEndian;
}

}  // namespace Id3v2
