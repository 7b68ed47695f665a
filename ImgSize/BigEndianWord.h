// Reading a 16-bit big-endian value from a stream, the building block of the
// image-dimension probes.
#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Stream.h"

namespace ImgSize {

// Reads two bytes, the first as the high byte. Returns no value when fewer
// than two bytes are left, so that a cut file never yields a number made up
// from missing bytes.
std::optional<std::uint16_t> ReadBigEndianWord(Platform::TStream& stream);

}  // namespace ImgSize
