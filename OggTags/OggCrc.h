// The checksum of an Ogg page: CRC-32 with the polynomial 0x04C11DB7, initial
// value 0, most significant bit first (not reflected) and no final XOR, over
// the page with its checksum field set to 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OggTags {

// Continues crc over count bytes (start with 0). Runs eight bytes per step.
std::uint32_t OggCrc(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0);

// The checksum is linear: for two messages of the same length,
// crc(a XOR b) = crc(a) XOR crc(b). So when bytes of a page change, the new
// checksum is the old one XOR the checksum of the change alone. This returns
// the checksum of `count` bytes `delta` followed by `zeros` zero bytes,
// without walking the zeros.
std::uint32_t OggCrcOfChange(const std::uint8_t* delta, std::size_t count, std::uint64_t zeros);

}  // namespace OggTags
