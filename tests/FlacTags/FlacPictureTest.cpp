// PICTURE block bodies built from a picture stream and its description.
#include <gtest/gtest.h>

#include "FlacFixture.h"
#include "FlacTags/FlacTag.h"
#include "Platform/MemoryStream.h"

using namespace FlacTags;

namespace {

// Fills in the picture type and colour depth the tests share; they show up in the body as 00 00 00
// 03 and 00 00 00 18.
TFlacTagCoverArtInfo Info(std::string mime, std::string description, std::uint16_t w, std::uint16_t h) {
    TFlacTagCoverArtInfo info;
    info.PictureType = 3;
    info.MIMEType = std::move(mime);
    info.Description = std::move(description);
    info.Width = w;
    info.Height = h;
    info.ColorDepth = 24;
    return info;
}

}  // namespace

// A new block starts with type 6, length zero and no data; filling it has to write the body and
// bring the length in the header up to date.
TEST(FlacPicture, BodyLayoutAndHeader) {
    TFlacTag tag;
    const int index = tag.AddPictureBlock();
    ASSERT_EQ(index, 0);
    EXPECT_EQ(flactest::Hex({tag.Model.PictureBlocks[0].Header.begin(), tag.Model.PictureBlocks[0].Header.end()}),
              "06 00 00 00");
    EXPECT_EQ(tag.Model.PictureBlocks[0].Data.Size(), 0);

    Platform::TMemoryStream image(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9});
    // Starting in the middle shows that the picture is taken from its beginning: all four bytes
    // are expected in the body, and the stream is left at 0.
    image.SetPosition(2);
    ASSERT_TRUE(tag.SetPictureBlock(index, image, Info("image/jpeg", "", 500, 300)));
    EXPECT_EQ(image.Position(), 0);
    const auto& body = tag.Model.PictureBlocks[0].Data.Bytes();
    // Eight 32-bit fields, high byte first, make 32 bytes; with 10 for the MIME type and 4 of data
    // the body has 46, the 2E in the header below. 500 and 300 appear as 01 F4 and 01 2C.
    EXPECT_EQ(flactest::Hex(body),
              "00 00 00 03 00 00 00 0A 69 6D 61 67 65 2F 6A 70 65 67 00 00 00 00 00 00 01 F4 00 00 01 2C "
              "00 00 00 18 00 00 00 00 00 00 00 04 FF D8 FF D9");
    EXPECT_EQ(flactest::Hex({tag.Model.PictureBlocks[0].Header.begin(), tag.Model.PictureBlocks[0].Header.end()}),
              "06 00 00 2E");

    // A second fill replaces the body; a description is counted in UTF-8 bytes.
    Platform::TMemoryStream png(std::vector<std::uint8_t>{1, 2});
    ASSERT_TRUE(tag.SetPictureBlock(index, png, Info("image/png", "Zoë", 1, 2)));
    ASSERT_EQ(tag.Model.PictureBlocks.size(), 1u);
    const auto& second = tag.Model.PictureBlocks[0].Data.Bytes();
    EXPECT_EQ(second.size(), 32u + 9 + 4 + 2);
    // The description's length field lies behind the type (4), the MIME length (4) and "image/png"
    // (9), so at 17. It says 4 for three letters because the last one takes two bytes, C3 AB.
    EXPECT_EQ(flactest::Hex({second.begin() + 17, second.begin() + 25}), "00 00 00 04 5A 6F C3 AB");
}

TEST(FlacPicture, RefusesIndexOutsideTheListAndBodiesTooLongForTheLengthField) {
    TFlacTag tag;
    Platform::TMemoryStream image(std::vector<std::uint8_t>{1});
    // With no block added yet, even index 0 is outside the list.
    EXPECT_FALSE(tag.SetPictureBlock(0, image, Info("image/png", "", 1, 1)));
    tag.AddPictureBlock();
    EXPECT_FALSE(tag.SetPictureBlock(-1, image, Info("image/png", "", 1, 1)));
    EXPECT_FALSE(tag.SetPictureBlock(1, image, Info("image/png", "", 1, 1)));

    // 32 + 9 bytes of description, then the data: a body of exactly 16 MiB
    // does not fit the 24-bit length, one byte less does.
    const std::size_t fixed = 32 + 9;
    Platform::TMemoryStream too_big(std::vector<std::uint8_t>((1u << 24) - fixed, 0xAB));
    EXPECT_FALSE(tag.SetPictureBlock(0, too_big, Info("", "123456789", 0, 0)));
    // The refused fill has left the block as empty as it was added.
    EXPECT_EQ(tag.Model.PictureBlocks[0].Data.Size(), 0);
    Platform::TMemoryStream largest(std::vector<std::uint8_t>((1u << 24) - fixed - 1, 0xAB));
    ASSERT_TRUE(tag.SetPictureBlock(0, largest, Info("", "123456789", 0, 0)));
    EXPECT_EQ(tag.Model.PictureBlocks[0].Data.Size(), (1 << 24) - 1);
    // At the largest size all 24 length bits are set and the type byte in front is still 06.
    EXPECT_EQ(flactest::Hex({tag.Model.PictureBlocks[0].Header.begin(), tag.Model.PictureBlocks[0].Header.end()}),
              "06 FF FF FF");
}
