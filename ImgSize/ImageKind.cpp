/*
 * Classifies a picture by comparing its leading bytes with fixed JPEG and PNG prefixes, one after
 * the other.
 */
#include "ImageKind.h"

#include <algorithm>

namespace ImgSize {

namespace {

constexpr std::array<std::uint8_t, 3> kJpegStart = {0xFF, 0xD8, 0xFF};
constexpr std::size_t kPngStartSize = 4;

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> start) {
    // The size test comes first because std::equal would otherwise read past the end of a shorter
    // span.
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

}  // namespace

TImageKind ImageKindOf(std::span<const std::uint8_t> bytes) {
    if (StartsWith(bytes, kJpegStart)) return TImageKind::Jpeg;
    if (StartsWith(bytes, std::span(kPngSignature).first<kPngStartSize>())) return TImageKind::Png;
    return TImageKind::Unknown;
}

}  // namespace ImgSize
