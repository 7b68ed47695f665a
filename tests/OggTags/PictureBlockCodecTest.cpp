// The PICTURE block body: its exact bytes, round trips, how far cut bytes
// reach, and every length claim that lies.
#include <gtest/gtest.h>

#include "OggTags/PictureBlockCodec.h"
#include "Platform/Exceptions.h"
#include "support/CodecTestBytes.h"

using codectest::Bytes;
using OggTags::TPictureBlock;
using EWhole = OggTags::TPictureBlockLayout::EWhole;

namespace {

// PictureType 3 and ColorDepth 24 are fixed here and ColorsUsed keeps its default, so the expected
// bytes below can count on 3, 24 and 0.
TPictureBlock Picture(std::string mime, std::string description, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> data) {
    TPictureBlock picture;
    picture.PictureType = 3;
    picture.MIMEType = std::move(mime);
    picture.Description = std::move(description);
    picture.Width = width;
    picture.Height = height;
    picture.ColorDepth = 24;
    picture.Data = std::move(data);
    return picture;
}

// type 3, "image/png", description "d", 1 x 2, depth 24, 0 colours, data AB CD
const std::vector<std::uint8_t> kSmall = Bytes()
                                             .Be32(3)
                                             .Be32(9)
                                             .Text("image/png")
                                             .Be32(1)
                                             .Text("d")
                                             .Be32(1)
                                             .Be32(2)
                                             .Be32(24)
                                             .Be32(0)
                                             .Be32(2)
                                             .Raw({0xAB, 0xCD});

}  // namespace

TEST(PictureBlockCodec, BuildsTheExactBytes) {
    // 500 is 0x01F4 and 300 is 0x012C, so a swapped byte order cannot pass. The empty description
    // still takes its four length bytes.
    const auto jpeg = OggTags::BuildPictureBlock(Picture("image/jpeg", "", 500, 300, {0xFF, 0xD8, 0xFF, 0xD9}));
    EXPECT_EQ(codectest::Hex(jpeg),
              "00 00 00 03 00 00 00 0A 69 6D 61 67 65 2F 6A 70 65 67 00 00 00 00 00 00 01 F4 00 00 01 2C "
              "00 00 00 18 00 00 00 00 00 00 00 04 FF D8 FF D9");
    // Eight numbers of four bytes make 32, and 10 + 0 + 4 bytes of content bring the body to 46.
    EXPECT_EQ(OggTags::PictureBlockSize(10, 0, 4), jpeg.size());

    TPictureBlock small = Picture("image/png", "d", 1, 2, {0xAB, 0xCD});
    EXPECT_EQ(codectest::Hex(OggTags::BuildPictureBlock(small)), codectest::Hex(kSmall));
    // Numbers use all 32 bits.
    small.PictureType = 0xFFFFFFFE;
    // Four different bytes, so a dropped or reordered one shows. Six numbers (24 bytes) and 10
    // text bytes stand in front of this field, which gives the offset 34 below.
    small.ColorsUsed = 0x01020304;
    const auto wide = OggTags::BuildPictureBlock(small);
    EXPECT_EQ(codectest::Hex({wide.begin(), wide.begin() + 4}), "FF FF FF FE");
    EXPECT_EQ(codectest::Hex({wide.begin() + 34, wide.begin() + 38}), "01 02 03 04");  // behind 9 + 1 text bytes
}

TEST(PictureBlockCodec, ParsesWhatItBuilds) {
    // Both dimensions have the top bit set and must come back unchanged: only lengths are held
    // against the bytes left.
    TPictureBlock all_numbers = Picture("image/gif", "", 0xFFFFFFFF, 0x80000000, {0});
    all_numbers.ColorDepth = 8;
    all_numbers.ColorsUsed = 256;
    const TPictureBlock cases[] = {
        {},  // everything empty: 32 bytes
        Picture("image/png", "d", 1, 2, {0xAB, 0xCD}),
        Picture("", "Zo\xC3\xAB", 65535, 65536, std::vector<std::uint8_t>(1000, 0x5A)),
        all_numbers,
    };
    for (const auto& picture : cases) {
        const auto bytes = OggTags::BuildPictureBlock(picture);
        EXPECT_EQ(bytes.size(),
                  OggTags::PictureBlockSize(picture.MIMEType.size(), picture.Description.size(), picture.Data.size()));
        EXPECT_EQ(OggTags::ParsePictureBlock(bytes.data(), bytes.size()), picture) << codectest::Hex(bytes);
    }
    // Bytes behind the data are not the picture's.
    auto padded = kSmall;
    // The buffer grows from 44 to 47 bytes while the data length still says 2, so the parse has to
    // stop by that length and not by the end of the buffer.
    padded.insert(padded.end(), {1, 2, 3});
    EXPECT_EQ(OggTags::ParsePictureBlock(padded.data(), padded.size()).Data, (std::vector<std::uint8_t>{0xAB, 0xCD}));
}

// Cut at every length, the layout says which part is whole last; only the
// whole body parses.
TEST(PictureBlockCodec, MeasuresHowFarCutBytesReach) {
    // For kSmall these come to 17 and 42: 8 bytes of type and MIME length plus 9 of text, then the
    // description length, 1 text byte, four numbers and the data length.
    const std::size_t mime_end = 8 + 9, numbers_end = mime_end + 4 + 1 + 16 + 4, data_at = numbers_end;
    for (std::size_t length = 0; length <= kSmall.size(); ++length) {
        const auto layout = OggTags::MeasurePictureBlock(kSmall.data(), length);
        // Lengths 0 to 3 give Nothing, 4 to 16 PictureType, 17 to 41 MIMEType, 42 and 43
        // DataLength, and 44 Data. A description that is whole by itself, as at 22, does not move
        // the answer.
        const EWhole expected = length < 4               ? EWhole::Nothing
                                : length < mime_end      ? EWhole::PictureType
                                : length < numbers_end   ? EWhole::MIMEType
                                : length < kSmall.size() ? EWhole::DataLength
                                                         : EWhole::Data;
        EXPECT_EQ(layout.Whole, expected) << length;
        // The comparisons with >= need EWhole to list its values in the order of the body.
        if (expected >= EWhole::MIMEType) {
            EXPECT_EQ(layout.MIMEOffset, 8u);
            EXPECT_EQ(layout.MIMELength, 9u);
        }
        if (expected >= EWhole::DataLength) {
            EXPECT_EQ(layout.DescriptionOffset, mime_end + 4);
            EXPECT_EQ(layout.Height, 2u);
            EXPECT_EQ(layout.DataOffset, data_at);
            // The declared 2 is already reported at 42 and 43, where the data are still missing or
            // cut.
            EXPECT_EQ(layout.DataLength, 2u);
        }
        if (expected != EWhole::Data)
            EXPECT_THROW(OggTags::ParsePictureBlock(kSmall.data(), length), Platform::EReadError) << length;
    }
}

// A length that claims more than is left stops the layout at the part in
// front of it, whatever its size, and the parse refuses it before copying.
TEST(PictureBlockCodec, RefusesEveryLyingLength) {
    // Overwrites one big-endian length in a copy of kSmall. The shifts run 24, 16, 8, 0, so
    // 0x80000009 is stored as 80 00 00 09.
    const auto with = [](std::size_t at, std::uint32_t value) {
        auto bytes = kSmall;
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        return bytes;
    };
    // These are 17 and 38. The claims that are one byte too long are 37 against the 36 bytes left
    // behind offset 8, 24 against 23 behind offset 21, and 3 against 2 behind offset 42.
    const std::size_t description_at = 8 + 9, data_length_at = description_at + 4 + 1 + 16;
    // 0x80000009 and 0x80000001 would be the right lengths without their top bit, so a parser that
    // masks it off fails here.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        EWhole whole;
    } cases[] = {
        {"MIME one byte long", with(4, static_cast<std::uint32_t>(kSmall.size() - 8 + 1)), EWhole::PictureType},
        {"MIME with the top bit set", with(4, 0x80000009), EWhole::PictureType},
        {"MIME at the largest", with(4, 0xFFFFFFFF), EWhole::PictureType},
        {"description one byte long",
         with(description_at, static_cast<std::uint32_t>(kSmall.size() - description_at - 4 + 1)), EWhole::MIMEType},
        {"description with the top bit set", with(description_at, 0x80000001), EWhole::MIMEType},
        {"data one byte long", with(data_length_at, 3), EWhole::DataLength},
        {"data at the largest", with(data_length_at, 0xFFFFFFFF), EWhole::DataLength},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OggTags::MeasurePictureBlock(c.bytes.data(), c.bytes.size()).Whole, c.whole) << c.name;
        EXPECT_THROW(OggTags::ParsePictureBlock(c.bytes.data(), c.bytes.size()), Platform::EReadError) << c.name;
    }
    // A cut data length is kept as declared.
    EXPECT_EQ(OggTags::MeasurePictureBlock(cases[6].bytes.data(), cases[6].bytes.size()).DataLength, 0xFFFFFFFFu);
}
