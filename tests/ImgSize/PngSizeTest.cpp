// The PNG probe on real pictures, hand-built headers and cut files.
#include <gtest/gtest.h>

#include "Platform/Endian.h"
#include "ProbeFixtures.h"

using namespace imgsize_test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Signature and header chunk (length, "IHDR", width, height) of a PNG file:
// the 24 bytes the probe looks at.
Bytes PngHead(std::uint32_t width, std::uint32_t height) {
    // These are 16 bytes, which puts the width at offset 16 and the height at 20. The chunk length
    // says 13, but only the eight bytes of the two sizes follow, so the probe must not insist on a
    // complete chunk.
    Bytes bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R'};
    Platform::PutBE32(bytes, width);
    Platform::PutBE32(bytes, height);
    return bytes;
}

}  // namespace

TEST(PngSize, RealPictures) {
    test::TempDir dir;
    test::MakeImage(dir / "ffmpeg.png", 300, 200);
    Convert("-size 300x200 gradient:red-blue " + test::Quote(dir / "magick.png"));
    Convert("-size 300x200 xc:none " + test::Quote(dir / "transparent.png"));

    for (const char* name : {"ffmpeg.png", "magick.png", "transparent.png"})
        EXPECT_EQ(ProbePng(dir / name), (TSize{300, 200})) << name;
}

// The results are 16 bits wide and keep the low half: 70000 - 65536 = 4464. A width of 65536
// becomes 0 and is still reported, not treated as a failure.
TEST(PngSize, HeaderValuesAreTakenModulo65536) {
    test::TempDir dir;
    const struct {
        std::uint32_t width, height;
        TSize expected;
    } cases[] = {
        {70000, 200, {4464, 200}},
        {300, 70000, {300, 4464}},
        {65535, 65535, {65535, 65535}},
        {65536, 1, {0, 1}},
    };
    for (const auto& c : cases) {
        test::WriteFileBytes(dir / "head.png", PngHead(c.width, c.height));
        EXPECT_EQ(ProbePng(dir / "head.png"), c.expected) << c.width << "x" << c.height;
    }
}

TEST(PngSize, CutOrWrongSignatureGivesNothing) {
    test::TempDir dir;
    test::MakeImage(dir / "base.png", 300, 200);
    const Bytes base = test::ReadFileBytes(dir / "base.png");

    // From 20 bytes on the width is complete, but nothing may be stored until the height is too,
    // at 24.
    for (std::size_t keep : {0, 4, 7, 8, 16, 18, 19, 20, 22, 23}) {
        test::WriteFileBytes(dir / "cut.png", Head(base, keep));
        EXPECT_EQ(ProbePng(dir / "cut.png"), kUntouched) << keep << " bytes";
    }
    test::WriteFileBytes(dir / "cut.png", Head(base, 24));
    EXPECT_EQ(ProbePng(dir / "cut.png"), (TSize{300, 200})) << "all 24 header bytes";

    // Offsets 4 and 7 lie behind the four bytes that are enough for ImageKindOf: the probe
    // compares the whole eight-byte signature.
    for (std::size_t at : {0, 1, 4, 7}) {
        Bytes bytes = base;
        // Flips a single bit, for example 'P' to 'p', and leaves the sizes behind it readable, so
        // only the signature check can reject the file.
        bytes[at] ^= 0x20;
        test::WriteFileBytes(dir / "bad.png", bytes);
        EXPECT_EQ(ProbePng(dir / "bad.png"), kUntouched) << "signature byte " << at << " changed";
    }
}
