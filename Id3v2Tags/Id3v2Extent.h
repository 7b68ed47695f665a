// Syncsafe integers and the only reading done on files: recognising an ID3v2
// tag at a position and measuring how many bytes it occupies.
#pragma once

#include <array>
#include <cstdint>

#include "Platform/Stream.h"

namespace Id3v2 {

// Sizes in an ID3v2 header (and ID3v2.4 frame sizes) are syncsafe: 28 bits.
constexpr std::uint64_t kLargestSyncsafe = (1u << 28) - 1;

// Four bytes of 7 bits each, most significant first; keeps the low 28 bits.
std::array<std::uint8_t, 4> EncodeSyncsafe(std::uint32_t value);
// value = value * 128 + (byte AND 0x7F) over the four bytes.
std::uint32_t DecodeSyncsafe(const std::uint8_t* bytes);

// Reads three bytes at the current position (it advances) and answers whether
// they are "ID3"; a read failure answers false.
bool HasID3v2Identifier(Platform::TStream& stream);

// The bytes occupied by the ID3v2 tag at position: header and size field,
// plus a footer when an ID3v2.4 header says one follows; 0 when no tag starts
// there or it cannot be read. Only the header is read, and the stream is put
// back at position. The result is what the header claims: callers check it
// against the file's length.
std::uint64_t ReadID3v2Extent(Platform::TStream& stream, std::int64_t position);

}  // namespace Id3v2
