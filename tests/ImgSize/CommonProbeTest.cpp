// What both probes share: the big-endian word reader, files of the other
// kind, and files that cannot be opened.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "ProbeFixtures.h"

using namespace imgsize_test;

TEST(ReadBigEndianWord, ReadsHighByteFirstAndGivesNothingWhenShort) {
    // Three bytes hold one whole word and half of another, so the second read meets a partial word
    // rather than a plain end of data.
    Platform::TMemoryStream stream({0x12, 0x34, 0xAB});
    EXPECT_EQ(ImgSize::ReadBigEndianWord(stream), 0x1234);
    EXPECT_EQ(ImgSize::ReadBigEndianWord(stream), std::nullopt);  // one byte left
    EXPECT_EQ(ImgSize::ReadBigEndianWord(stream), std::nullopt);  // none left
}

// The short rows fix the least input for each kind: three bytes for JPEG, four for PNG. One byte
// less must give Unknown, and so must an empty vector, which also shows that the length is checked
// before the bytes are looked at.
TEST(ImageKind, FirstBytesNameTheKind) {
    test::TempDir dir;
    test::MakeImage(dir / "photo.jpg", 16, 8);
    test::MakeImage(dir / "real.png", 16, 8);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ImgSize::TImageKind kind;
    } cases[] = {
        {"a JPEG file", test::ReadFileBytes(dir / "photo.jpg"), ImgSize::TImageKind::Jpeg},
        {"a PNG file", test::ReadFileBytes(dir / "real.png"), ImgSize::TImageKind::Png},
        {"a JPEG start alone", {0xFF, 0xD8, 0xFF}, ImgSize::TImageKind::Jpeg},
        {"a start-of-image marker alone", {0xFF, 0xD8}, ImgSize::TImageKind::Unknown},
        {"the first four PNG signature bytes", {0x89, 'P', 'N', 'G'}, ImgSize::TImageKind::Png},
        {"three of them", {0x89, 'P', 'N'}, ImgSize::TImageKind::Unknown},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a'}, ImgSize::TImageKind::Unknown},
        {"nothing", {}, ImgSize::TImageKind::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(ImgSize::ImageKindOf(c.bytes), c.kind) << c.name;
}

// The content decides, not the file name. The wrong probe neither throws nor changes the caller's
// variables, so a caller can try one probe after the other.
TEST(ImgSizeProbes, FileOfTheOtherKindGivesNothing) {
    test::TempDir dir;
    test::MakeImage(dir / "photo.jpg", 64, 48);
    test::CopyFile(dir / "photo.jpg", dir / "cover.png");  // a JPEG under a PNG name
    test::MakeImage(dir / "real.png", 64, 48);

    EXPECT_EQ(ProbePng(dir / "cover.png"), kUntouched);
    EXPECT_EQ(ProbeJpeg(dir / "cover.png"), (TSize{64, 48}));  // the right probe still reads it
    EXPECT_EQ(ProbeJpeg(dir / "real.png"), kUntouched);
}

TEST(ImgSizeProbes, MissingFileRaisesEFOpenError) {
    test::TempDir dir;
    // Needed only as reference arguments; their values are not checked after the throw.
    std::uint16_t width = 0, height = 0;
    EXPECT_THROW(ImgSize::GetJPEGSize(dir / "missing.jpg", width, height), Platform::EFOpenError);
    EXPECT_THROW(ImgSize::GetPNGSize(dir / "missing.png", width, height), Platform::EFOpenError);
    // A folder exists and so differs from a missing path, but it must end in the same exception
    // type and not look like an empty file.
    EXPECT_THROW(ImgSize::GetPNGSize(dir.Path(), width, height), Platform::EFOpenError);  // a folder
}
