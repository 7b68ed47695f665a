// ID3v2 sizes: syncsafe integers, and the bytes an ID3v2 tag occupies as its
// header tells them. Used wherever this library writes or measures a tag, and
// by lumafetch where it steps over one. (The Ogg and FLAC libraries step over
// a tag in front of their streams with their own reading of the header,
// OggTags/LeadingId3v2.h.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Platform/Stream.h"

namespace Id3v2 {

// Sizes in an ID3v2 header (and ID3v2.4 frame sizes) are syncsafe: 28 bits.
constexpr std::uint64_t kLargestSyncsafe = (1u << 28) - 1;

// Four bytes of 7 bits each, most significant first; keeps the low 28 bits.
std::array<std::uint8_t, 4> EncodeSyncsafe(std::uint32_t value);
// value = value * 128 + (byte AND 0x7F) over the four bytes.
std::uint32_t DecodeSyncsafe(const std::uint8_t* bytes);

constexpr std::size_t kId3v2HeaderSize = 10;

// The bytes occupied by the tag whose 10-byte header this is: the header,
// the syncsafe size it declares, and 10 more for a footer when an ID3v2.4
// header has its flag 0x10 set. 0 when the header does not begin "ID3".
std::uint64_t Id3v2TagSize(const std::uint8_t* header);

// Id3v2TagSize of the header at position; 0 when fewer than 10 bytes are
// left there. The result is the header's claim: callers check it against
// the stream's length. The stream is put back at position. Throws what the
// stream throws when it cannot seek or read (EStreamError, EReadError).
std::uint64_t ReadId3v2TagSize(Platform::TStream& stream, std::int64_t position);

}  // namespace Id3v2
