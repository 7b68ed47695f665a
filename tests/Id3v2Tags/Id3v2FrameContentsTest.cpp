// Byte-exact contents of text, comment and picture frames.
#include <gtest/gtest.h>

#include "Id3v2Tags/Id3v2FrameReading.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/MemoryStream.h"
#include "support/Bytes.h"

using Id3v2::TID3v2Tag;
using test::FromHex;
using test::Hex;

namespace {

// A missing frame gives a text that no hex dump can equal, so the comparison fails with a readable
// message instead of Frame() being called with a negative index.
std::string ContentOf(TID3v2Tag& tag, const std::string& id) {
    const int index = tag.FrameIndex(id);
    return index < 0 ? "<none>" : Hex(tag.Frame(index).Stream.Bytes());
}

}  // namespace

// The content is the encoding byte 01, the byte-order mark FF FE, little-endian units and a
// two-byte terminator, which an empty text has too. U+1D11E less 0x10000 is 0xD11E; its upper ten
// bits give D834 and its lower ten DD1E, stored as 34 D8 1E DD.
TEST(Id3v2FrameContents, TextFramesAreUtf16WithByteOrderMarkAndTerminator) {
    struct Case {
        const char* text;
        const char* content;
    } cases[] = {
        {"", "01 FF FE 00 00"},
        {"Ab", "01 FF FE 41 00 62 00 00 00"},
        {"\xC3\xA9", "01 FF FE E9 00 00 00"},                // é
        {"\xE2\x82\xAC", "01 FF FE AC 20 00 00"},            // €
        {"\xF0\x9D\x84\x9E", "01 FF FE 34 D8 1E DD 00 00"},  // U+1D11E, a surrogate pair
    };
    for (const auto& c : cases) {
        TID3v2Tag tag;
        ASSERT_TRUE(tag.SetText("TIT2", c.text));
        EXPECT_EQ(ContentOf(tag, "TIT2"), c.content) << "text " << c.text;
        EXPECT_EQ(tag.Frame(0).Stream.Position(), 0) << "content is rewound";
    }
}

// The call takes the text before the description, but the frame stores them the other way round:
// 78 is the description x, 79 the text y. The language is three plain bytes without terminator,
// and each of the two strings has its own byte-order mark.
TEST(Id3v2FrameContents, CommentHoldsLanguageDescriptionThenText) {
    TID3v2Tag tag;
    ASSERT_TRUE(tag.SetComment("COMM", "y", "eng", "x"));
    EXPECT_EQ(ContentOf(tag, "COMM"), "01 65 6E 67 FF FE 78 00 00 00 FF FE 79 00 00 00");
    // A second comment replaces the first frame's content, whatever its language.
    ASSERT_TRUE(tag.SetComment("COMM", "", "XXX", ""));
    EXPECT_EQ(tag.FrameCount(), 1);
    EXPECT_EQ(ContentOf(tag, "COMM"), "01 58 58 58 FF FE 00 00 FF FE 00 00");
}

// The MIME type is single-byte text ended by one 00, the description UTF-16 ended by two, and the
// image runs to the end of the frame without a terminator. An empty MIME type still leaves its 00,
// or the picture type 03 would be read as part of it.
TEST(Id3v2FrameContents, PictureHoldsMimeTypeDescriptionAndImageBytes) {
    struct Case {
        const char* mime;
        std::vector<std::uint8_t> image;
        const char* content;
    } cases[] = {
        {"image/png",
         {0x89, 'P', 'N', 'G'},
         "01 69 6D 61 67 65 2F 70 6E 67 00 03 FF FE 46 00 72 00 6F 00 6E 00 74 00 00 00 89 50 4E 47"},
        {"", {}, "01 00 03 FF FE 46 00 72 00 6F 00 6E 00 74 00 00 00"},
    };
    for (const auto& c : cases) {
        TID3v2Tag tag;
        Platform::TMemoryStream picture(c.image);
        picture.SetPosition(picture.Size());  // read from its start whatever its position
        const int index = tag.AddFrame("APIC");
        ASSERT_TRUE(tag.SetPictureFromStream(index, "Front", picture, c.mime, 3));
        EXPECT_EQ(ContentOf(tag, "APIC"), c.content) << "mime " << c.mime;
        EXPECT_EQ(picture.Position(), picture.Size());
        // The frame reader takes the layout back apart.
        const auto read = Id3v2::ReadPictureFrame(tag.Frame(index).Stream.Bytes(), false);
        // Checked with ASSERT because the lines below dereference the result.
        ASSERT_TRUE(read) << "mime " << c.mime;
        EXPECT_EQ(read->PictureType, 3u);
        EXPECT_EQ(std::vector<std::uint8_t>(read->Image.begin(), read->Image.end()), c.image);
    }
}

TEST(Id3v2FrameContents, SetTextFindsTheFirstFrameAndIndexFormsCheckTheRange) {
    TID3v2Tag tag;
    ASSERT_TRUE(tag.SetText("TIT2", "one"));
    ASSERT_TRUE(tag.SetText("TIT2", "Ab"));
    EXPECT_EQ(tag.FrameCount(), 1);
    EXPECT_EQ(ContentOf(tag, "TIT2"), "01 FF FE 41 00 62 00 00 00");

    // A second frame with the same ID added by hand keeps its own content.
    const int second = tag.AddFrame("TIT2");
    ASSERT_TRUE(tag.SetTextAt(second, "z"));
    ASSERT_TRUE(tag.SetText("TIT2", ""));
    EXPECT_EQ(Hex(tag.Frame(0).Stream.Bytes()), "01 FF FE 00 00");
    EXPECT_EQ(Hex(tag.Frame(second).Stream.Bytes()), "01 FF FE 7A 00 00 00");

    Platform::TMemoryStream picture(FromHex("FF D8"));
    // The nearest indexes outside either end. The count at the end shows that a refused call has
    // not added a frame on the way.
    for (int bad : {-1, tag.FrameCount()}) {
        EXPECT_FALSE(tag.SetTextAt(bad, "x"));
        EXPECT_FALSE(tag.SetCommentAt(bad, "x", "eng", "x"));
        EXPECT_FALSE(tag.SetPictureFromStream(bad, "Front", picture, "image/jpeg", 3));
    }
    EXPECT_EQ(tag.FrameCount(), 2);
}
