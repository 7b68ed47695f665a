/*
 * Joins two stream bytes high byte first, so 01 2C gives 300; a short read gives no value.
 */
#include "BigEndianWord.h"

#include "Platform/ReadUpTo.h"

namespace ImgSize {

std::optional<std::uint16_t> ReadBigEndianWord(Platform::TStream& stream) {
    std::uint8_t bytes[2];
    if (Platform::ReadUpTo(stream, bytes, sizeof bytes) != sizeof bytes) return std::nullopt;
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace ImgSize
