// Telling a JPEG picture from a PNG one by its first bytes, for the callers
// that label a cover by what it is rather than by its name.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ImgSize {

// The eight bytes every PNG file begins with.
inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

enum class TImageKind { Unknown, Jpeg, Png };

// Jpeg for bytes that begin with a start-of-image marker followed by a
// marker prefix (FF D8 FF), Png for the first four bytes of the PNG
// signature (89 50 4E 47); whether the rest is a valid image is not looked at.
TImageKind ImageKindOf(std::span<const std::uint8_t> bytes);

}  // namespace ImgSize
