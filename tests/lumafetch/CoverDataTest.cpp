// Cover text to picture: Base64 decoding, the first of several covers, the
// kind by the first bytes, and the image inside a PICTURE block body.
#include <gtest/gtest.h>

#include "LumafetchFixtures.h"
#include "Platform/Base64.h"
#include "Platform/Endian.h"
#include "lumafetch/CoverData.h"
#include "lumafetch/PictureBlock.h"

namespace {

using Lumafetch::TPictureBlockImage;
using EState = TPictureBlockImage::EState;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A small stand-in for a JPEG: its signature, then bytes that are not one.
const std::vector<std::uint8_t> kJpegLike = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
const std::vector<std::uint8_t> kPngLike = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00};

TEST(CoverText, DecodesSkippingWhatIsOutsideTheAlphabet) {
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFu\r\nTWFu", "ManMan"},  // line breaks skipped
        {"TW Fu\t", "Man"},          // blanks skipped
        {"TWE", "Ma"},               // missing padding
        {"TWFuT", "Man"},            // a cut text: a lone last character makes no byte
        {"TWE=TWFu", "Ma"},          // "=" closes the last group
        {"TW-F*u", "Man"},           // other characters skipped
    };
    for (const auto& c : cases) EXPECT_EQ(Lumafetch::DecodeCoverText(c.text), Bytes(c.bytes)) << c.text;
}

TEST(CoverText, FirstOfSeveralCoversIsTakenWhole) {
    EXPECT_EQ(Lumafetch::FirstCoverText("/9j/AAAA / iVBORw0K / R0lG"), "/9j/AAAA");
    EXPECT_EQ(Lumafetch::FirstCoverText("/9j/AAAA"), "/9j/AAAA");
    EXPECT_EQ(Lumafetch::FirstCoverText(""), "");

    const std::string jpeg = Platform::Base64Encode(kJpegLike);
    const Lumafetch::TCover cover = Lumafetch::ReadCover(jpeg + " / " + Platform::Base64Encode(kPngLike));
    EXPECT_EQ(cover.TextLength, jpeg.size());
    EXPECT_EQ(cover.Picture, kJpegLike);
    EXPECT_EQ(cover.Kind, "jpg");
}

TEST(CoverText, KindComesFromTheFirstBytes) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string kind;
    } cases[] = {
        {kJpegLike, "jpg"}, {{0xFF, 0xD8, 0xFF}, "jpg"},  // a JPEG start is enough, valid or not
        {kPngLike, "png"},  {Bytes("GIF89a...."), ""},   {Bytes("BM6\x0c\0\0"), ""}, {{0xFF, 0xD8}, ""}, {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Lumafetch::PictureKind(c.bytes), c.kind);
}

// A cover that is not wrapped in a PICTURE block is named by the first
// characters of its text, compared exactly; the bytes are saved as decoded.
TEST(CoverText, KindOfAPlainCoverComesFromTheStartOfItsText) {
    const struct {
        std::string text;
        std::string kind;
    } cases[] = {
        {"/9j/4AAQSkZJRg==", "jpg"}, {"/9j/", "jpg"},
        {"iVBORw0KGgo=", "png"},     {"iVBOR", "png"},  // too short for the whole PNG signature
        {"iVBORA==", "png"},                            // a PNG start in the text, though the fourth byte is not "G"
        {" /9j/4AAQ", ""},                              // a leading blank is no JPEG start
        {"\r\niVBORw0KGgo=", ""},    {"/9J/4AAQ", ""},  // letter case counts
        {"ivBORw0KGgo=", ""},        {"R0lGODlhAQABAA==", ""},
    };
    for (const auto& c : cases) {
        const Lumafetch::TCover cover = Lumafetch::ReadCover(c.text);
        EXPECT_EQ(cover.Kind, c.kind) << c.text;
        EXPECT_EQ(cover.Picture, Lumafetch::DecodeCoverText(c.text)) << c.text;
        EXPECT_TRUE(cover.Incomplete.empty()) << c.text;
    }
}

TEST(PictureBlock, ImageIsTakenOutWithItsKind) {
    for (const auto& image : {kJpegLike, kPngLike}) {
        const auto body = lumatest::PictureBlockBody(image, "image/whatever");
        const Lumafetch::TCover cover = Lumafetch::ReadCover(Platform::Base64Encode(body));
        EXPECT_TRUE(cover.Incomplete.empty());
        EXPECT_EQ(cover.Picture, image);
        EXPECT_EQ(cover.Kind, image == kJpegLike ? "jpg" : "png");
    }
}

TEST(PictureBlock, EveryCutIsFoundAndNothingCutIsHandedOut) {
    const auto body = lumatest::PictureBlockBody(kJpegLike, "image/jpeg");
    const std::size_t image_at = body.size() - kJpegLike.size();
    const std::size_t mime_end = 8 + std::string("image/jpeg").size();
    for (std::size_t length = 4; length < body.size(); ++length) {
        const TPictureBlockImage found = Lumafetch::FindPictureBlockImage(body.data(), length);
        const std::vector<std::uint8_t> cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length));
        const Lumafetch::TCover cover = Lumafetch::ReadCover(Platform::Base64Encode(cut));
        EXPECT_EQ(cover.Kind, "") << length;
        if (length < mime_end) {
            // Cut before its MIME type ends, the block is not recognised and
            // its bytes have no kind: nothing is saved either.
            EXPECT_EQ(found.State, EState::NotABlock) << length;
            continue;
        }
        if (length < image_at) {
            EXPECT_EQ(found.State, EState::HeaderCut) << length;
        } else {
            ASSERT_EQ(found.State, EState::ImageCut) << length;
            EXPECT_EQ(found.Declared, kJpegLike.size());
            EXPECT_EQ(found.Arrived, length - image_at);
        }
        EXPECT_FALSE(cover.Incomplete.empty()) << length;
        EXPECT_TRUE(cover.Picture.empty()) << length;
    }
    const auto cut = std::vector<std::uint8_t>(body.begin(), body.end() - 3);
    EXPECT_EQ(Lumafetch::ReadCover(Platform::Base64Encode(cut)).Incomplete,
              "Artwork data is incomplete: the picture declares 13 bytes and 10 arrived.");
}

TEST(PictureBlock, BytesAfterTheImageAreLeftOut) {
    auto body = lumatest::PictureBlockBody(kJpegLike, "image/jpeg");
    body.insert(body.end(), {1, 2, 3});
    const Lumafetch::TCover cover = Lumafetch::ReadCover(Platform::Base64Encode(body));
    EXPECT_EQ(cover.Picture, kJpegLike);
}

TEST(PictureBlock, OnlyAPictureTypeStartsABlock) {
    auto body = lumatest::PictureBlockBody(kJpegLike, "image/jpeg");
    body[3] = 21;  // no such picture type
    EXPECT_EQ(Lumafetch::FindPictureBlockImage(body.data(), body.size()).State, EState::NotABlock);
    for (const auto& image : {kJpegLike, kPngLike, Bytes("GIF89a"), Bytes("\0\0\0")})
        EXPECT_EQ(Lumafetch::FindPictureBlockImage(image.data(), image.size()).State, EState::NotABlock);
    // Lengths far beyond the bytes are claims, not allocations.
    auto lying = lumatest::PictureBlockBody(kJpegLike, "image/jpeg");
    lying.resize(18);
    Platform::PutBE32(lying, 0xFFFFFFFF);  // description length
    EXPECT_EQ(Lumafetch::FindPictureBlockImage(lying.data(), lying.size()).State, EState::HeaderCut);
}

// Images that begin with three zero bytes, like a picture type, are still no
// block: what follows is no MIME type. They are covers of another kind.
TEST(PictureBlock, ImagesThatBeginWithZeroBytesAreNoBlock) {
    const std::vector<std::uint8_t> images[] = {
        {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0, 0, 0x14, 'f', 't', 'y', 'p'},  // JPEG 2000
        {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0, 0, 0x14, 'f', 't', 'y', 'p'},  // JPEG XL
        {0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'},         // HEIF
        {0, 0, 0, 3, 0, 0, 0, 2, 'a', 0x01, 0, 0, 0, 0},  // a MIME type that is not text
        {0, 0, 0, 3, 0, 0, 0, 9},                         // a MIME type longer than the bytes
    };
    for (const auto& image : images) {
        EXPECT_EQ(Lumafetch::FindPictureBlockImage(image.data(), image.size()).State, EState::NotABlock);
        const Lumafetch::TCover cover = Lumafetch::ReadCover(Platform::Base64Encode(image));
        EXPECT_EQ(cover.Incomplete, "");
        EXPECT_EQ(cover.Kind, "");
    }
}

}  // namespace
