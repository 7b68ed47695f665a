// What both probes share: the big-endian word reader, files of the other
// kind, and files that cannot be opened.
#include <gtest/gtest.h>

#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "ProbeFixtures.h"

using namespace imgsize_test;

TEST(ReadBigEndianWord, ReadsHighByteFirstAndGivesNothingWhenShort) {
    Platform::TMemoryStream stream({0x12, 0x34, 0xAB});
    EXPECT_EQ(ImgSize::ReadBigEndianWord(stream), 0x1234);
    EXPECT_EQ(ImgSize::ReadBigEndianWord(stream), std::nullopt);  // one byte left
    EXPECT_EQ(ImgSize::ReadBigEndianWord(stream), std::nullopt);  // none left
}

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
    std::uint16_t width = 0, height = 0;
    EXPECT_THROW(ImgSize::GetJPEGSize(dir / "missing.jpg", width, height), Platform::EFOpenError);
    EXPECT_THROW(ImgSize::GetPNGSize(dir / "missing.png", width, height), Platform::EFOpenError);
    EXPECT_THROW(ImgSize::GetPNGSize(dir.Path(), width, height), Platform::EFOpenError);  // a folder
}
