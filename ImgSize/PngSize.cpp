/*
 * Reads PNG dimensions by checking the eight signature bytes, then jumping to fixed offsets.
 * GetPNGSize opens a file and runs ScanPNGSize on it; its caller sees a failed scan only as
 * unchanged outputs.
 */
#include "PngSize.h"

#include <array>

#include "BigEndianWord.h"
#include "ImageKind.h"
#include "Platform/FileStream.h"
#include "Platform/ReadUpTo.h"

namespace ImgSize {

namespace {

constexpr std::int64_t kWidthLowHalf = 18;   // low half of the big-endian width at 16..19
constexpr std::int64_t kHeightLowHalf = 22;  // low half of the big-endian height at 20..23

}  // namespace

bool ScanPNGSize(Platform::TStream& stream, std::uint16_t& width, std::uint16_t& height) {
    const std::int64_t start = stream.Position();
    std::array<std::uint8_t, kPngSignature.size()> signature{};
    if (Platform::ReadUpTo(stream, signature.data(), signature.size()) != signature.size() ||
        signature != kPngSignature)
        return false;

    // Offsets count from the position on entry, so with start at 100 the low half of the width is
    // read at 118.
    stream.SetPosition(start + kWidthLowHalf);
    const auto w = ReadBigEndianWord(stream);
    stream.SetPosition(start + kHeightLowHalf);
    const auto h = ReadBigEndianWord(stream);
    // Both values are checked before either is stored, so a cut file cannot change width alone.
    if (!w || !h) return false;
    width = *w;
    height = *h;
    return true;
}

void GetPNGSize(const std::string& path, std::uint16_t& width, std::uint16_t& height) {
    Platform::TFileStream file(path, Platform::FileOpenMode::Read);
    ScanPNGSize(file, width, height);
}

}  // namespace ImgSize
