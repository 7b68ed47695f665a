// The comment fields, the picture field, the comment packet, and reading the
// header from the first pages of a stream.
#include <gtest/gtest.h>

#include "OggFixtures.h"
#include "OggTags/OpusTag.h"
#include "OggTags/PictureBlockCodec.h"
#include "Platform/Base64.h"
#include "Platform/MemoryStream.h"
#include "support/TestSupport.h"

namespace {

using oggtest::Bytes;

const char* kOpus = "OpusTags";
// The hex escape stops at the v, which is no hex digit, so the marker is one byte of value 3 and
// the six letters: 7 bytes.
const char* kVorbis = "\x03vorbis";

TEST(OpusTag, SetTextReplacesTheFirstFieldOfThatNameOrAddsOne) {
    OggTags::TOpusTag tag;
    // Nothing is loaded here, so the kind has to be set by hand before a packet is built: it
    // decides which marker the packet begins with and whether a framing byte closes it.
    tag.StreamKind = OggTags::TOggStreamKind::Opus;
    // An empty value still makes a field: it counts in FrameCount and is written as "TITLE=".
    tag.SetText("TITLE", "");
    tag.SetText("Artist", "a");
    // Names are matched without regard to case, so this changes the value of "Artist" and keeps
    // the spelling the field was added with.
    tag.SetText("artist", "b");
    ASSERT_EQ(tag.FrameCount(), 2);
    EXPECT_EQ(tag.FrameName(1), "Artist");
    EXPECT_EQ(tag.GetText("ARTIST"), "b");
    EXPECT_EQ(tag.FrameIndex("title"), 0);
    EXPECT_EQ(tag.FrameIndex("ALBUM"), -1);
    EXPECT_EQ(tag.BuildCommentPacket(), oggtest::CommentPacket(kOpus, "", {"TITLE=", "Artist=b"}));
    EXPECT_EQ(tag.CalculateTagSize(), static_cast<std::int64_t>(tag.BuildCommentPacket().size()));

    // With two fields, index 2 is one past the end and is refused. Deleting field 0 then moves
    // Artist from index 1 to 0, so indexes held across a deletion go stale.
    EXPECT_FALSE(tag.DeleteFrame(2));
    EXPECT_TRUE(tag.DeleteFrame(0));
    EXPECT_EQ(tag.FrameIndex("Artist"), 0);
}

TEST(OpusTag, VorbisPacketHasItsFramingByteThenThePadding) {
    OggTags::TOpusTag tag;
    tag.StreamKind = OggTags::TOggStreamKind::Vorbis;
    tag.SetVendor("v");
    tag.SetText("A", "1");
    Bytes expected = oggtest::CommentPacket(kVorbis, "v", {"A=1"});
    EXPECT_EQ(tag.BuildCommentPacket(), expected);
    // The fixture's packet already ends in the framing byte, so growing it puts the three zeros
    // behind that byte, outside the fields.
    expected.resize(expected.size() + 3, 0);
    EXPECT_EQ(tag.BuildCommentPacket(3), expected);
}

struct TPictureCase {
    const char* what;
    std::size_t data_size;
    std::string mime, description;
    // The body is 32 bytes of fixed fields (eight 4-byte numbers) plus the MIME type, the
    // description and the data. Base64 turns each started group of 3 bytes into 4 characters: 33
    // bytes give 44, 34 give 48, and 50 give 17 groups, so 68.
    std::size_t body_size, base64_size;
    std::string written_mime;
    std::uint32_t width = 300;  // height 200, depth 24 and 5 colours passed with it
    std::uint32_t written_depth = 24;
};

TEST(OpusTag, PictureFieldIsTheBase64OfThePictureBlock) {
    const TPictureCase cases[] = {
        {"1 byte, nothing described", 1, "", "", 33, 44, ""},
        {"2 bytes", 2, "", "", 34, 48, ""},
        {"MIME type lower-cased", 3, "image/JPEG", "Cover", 3 + 32 + 10 + 5, 68, "image/jpeg"},
        // Readers refuse a depth without a size: all four numbers go to 0.
        {"size unknown", 1, "", "", 33, 44, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OggTags::TOpusTag tag;
        Platform::TMemoryStream data(Bytes(c.data_size, 0xAB));
        // For the one-byte pictures position 1 is already the end, so a read from the current
        // position would store no data at all.
        data.SetPosition(1);  // the picture is read from its start
        OggTags::TOpusVorbisCoverArtInfo info;
        info.PictureType = 3;
        info.MIMEType = c.mime;
        info.Description = c.description;
        info.Width = c.width;
        info.Height = 200;
        info.ColorDepth = 24;
        info.ColorsUsed = 5;
        ASSERT_TRUE(tag.AddCoverArt(data, info));
        ASSERT_EQ(tag.FrameCount(), 1);
        EXPECT_EQ(tag.FrameName(0), "METADATA_BLOCK_PICTURE");
        EXPECT_EQ(tag.FrameFormat(0), OggTags::TFrameFormat::Picture);
        const std::string& text = tag.FrameValue(0);
        EXPECT_EQ(text.size(), c.base64_size);
        // The characters behind the last one that is not '=' are the base64 padding. A body of 34
        // bytes leaves 1 over and needs two, 50 leaves 2 over and needs one, and 33 needs none;
        // the outer remainder turns that last 3 into 0.
        EXPECT_EQ(text.size() - text.find_last_not_of('=') - 1, (3 - c.body_size % 3) % 3);
        const auto body = Platform::Base64Decode(text);
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(body->size(), c.body_size);
        // The field is decoded and parsed again, so the checks below are on what a reader would
        // get, not on the info passed in.
        const auto picture = OggTags::ParsePictureBlock(body->data(), body->size());
        EXPECT_EQ(picture.MIMEType, c.written_mime);
        EXPECT_EQ(picture.Description, c.description);
        EXPECT_EQ(picture.Width, c.width);
        EXPECT_EQ(picture.Height, c.width ? 200u : 0u);
        EXPECT_EQ(picture.ColorDepth, c.written_depth);
        EXPECT_EQ(picture.ColorsUsed, c.width ? 5u : 0u);
        EXPECT_EQ(picture.Data, Bytes(c.data_size, 0xAB));
    }
}

TEST(OpusTag, PictureGoesOnlyIntoAFieldNamedForIt) {
    OggTags::TOpusTag tag;
    Platform::TMemoryStream data(Bytes{1, 2});
    // The lower-case spelling added through AddFrame does not make a field that takes a picture.
    // Index 5 does not exist; both calls return false and the value stays empty.
    tag.AddFrame("metadata_block_picture");
    EXPECT_FALSE(tag.SetPictureFrame(0, data, {}));
    EXPECT_FALSE(tag.SetPictureFrame(5, data, {}));
    EXPECT_EQ(tag.FrameValue(0), "");
}

// Loads from position 0 and checks that the stream stands at 0 again afterwards. Accepted and
// refused inputs both come through here, so this holds for failures too.
int Load(OggTags::TOpusTag& tag, const Bytes& file) {
    Platform::TMemoryStream stream(file);
    stream.SetPosition(0);
    const int result = tag.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), 0);
    return result;
}

TEST(OpusTag, LoadsOpusFieldsWithTheirNamesUpperCased) {
    // Of these four entries "noequals" is dropped because it has no name and value to split, while
    // "E=" is kept with an empty value, which leaves three fields.
    const Bytes comment = oggtest::CommentPacket(kOpus, "enc 1", {"artist=x", "Title=T\xC3\xA9", "noequals", "E="});
    OggTags::TOpusTag tag;
    ASSERT_EQ(Load(tag, oggtest::SmallStream(5, {comment})), OggTags::OggResultOk);
    EXPECT_EQ(tag.StreamKind, OggTags::TOggStreamKind::Opus);
    EXPECT_EQ(tag.Vendor(), "enc 1");
    ASSERT_EQ(tag.FrameCount(), 3);
    EXPECT_EQ(tag.FrameName(0), "ARTIST");
    EXPECT_EQ(tag.GetText("TITLE"), "T\xC3\xA9");
    EXPECT_EQ(tag.FrameName(2), "E");
    // The load has upper-cased the name, and replacing the value leaves the field in its place, so
    // the packet below keeps the order of the file without the dropped entry.
    tag.SetText("title", "new");
    EXPECT_EQ(tag.FrameName(1), "TITLE");
    EXPECT_EQ(tag.BuildCommentPacket(), oggtest::CommentPacket(kOpus, "enc 1", {"ARTIST=x", "TITLE=new", "E="}));
    // An Ogg page is a 27-byte header, its lacing values and its body. The first page has one
    // lacing value and 30 bytes, so it ends at 58; the comment is 64 bytes, below 255, so one
    // lacing value is enough and its page ends at 58 + 28 + 64 = 150.
    EXPECT_EQ(tag.FirstPageEnd, 27 + 1 + 30);
    EXPECT_EQ(tag.CommentEnd, tag.FirstPageEnd + 27 + 1 + static_cast<std::int64_t>(comment.size()));
}

// A comment header over two pages, the setup header starting on the second
// and going on in a third page.
TEST(OpusTag, LoadsAVorbisCommentOverTwoPagesAndTheSetupStart) {
    // The packet is 7 + 4 + 4 + 4 + 4 + 607 + 1 = 631 bytes, laced as 255, 255, 121. With two
    // values a page, the second comment page holds 121 and the setup's first 255.
    const Bytes comment = oggtest::CommentPacket(kVorbis, "Xiph", {"ARTIST=" + std::string(600, 'a')});
    const Bytes setup(1000, 0x55);
    const Bytes file = oggtest::SmallStream(9, {comment, setup}, 2, 2, true);
    OggTags::TOpusTag tag;
    ASSERT_EQ(Load(tag, file), OggTags::OggResultOk);
    EXPECT_EQ(tag.StreamKind, OggTags::TOggStreamKind::Vorbis);
    EXPECT_EQ(tag.GetText("ARTIST"), std::string(600, 'a'));
    // Lacing values of 2 a page: the comment (631 bytes) ends on the third
    // page, with the setup's first 255 bytes behind it.
    EXPECT_EQ(tag.SetupHeader, Bytes(255, 0x55));
    // The last lacing value on that page is 255, so the setup packet has not ended there and the
    // next page continues it.
    EXPECT_TRUE(tag.SetupOpen);
    EXPECT_EQ(tag.LastHeaderSequence, 2u);
    const auto pages = oggtest::PagesOf(file);
    // The end is the offset of the page behind the last one that holds comment bytes, not the end
    // of the comment packet inside its page.
    EXPECT_EQ(tag.CommentEnd, pages[3].offset);
}

// Every input that is not a header this library can replace is refused the
// same way, without a crash or an endless loop.
TEST(OpusTag, RefusesStreamsItCannotRead) {
    for (const auto& c : oggtest::UnreadableStreams()) {
        OggTags::TOpusTag tag;
        // A field set beforehand shows that a refused load empties the tag instead of leaving old
        // fields to be taken for the file's.
        tag.SetText("KEEP", "me");
        EXPECT_EQ(Load(tag, c.bytes), OggTags::OggResultFailed) << c.what;
        EXPECT_EQ(tag.StreamKind, OggTags::TOggStreamKind::Unknown) << c.what;
        EXPECT_EQ(tag.FrameCount(), 0) << c.what;
        EXPECT_FALSE(tag.Loaded) << c.what;
    }
}

// A file with another stream beside the audio: the first stream that
// begins as Opus is read, wherever its pages lie, and the other stream's
// pages among its comment pages are noted.
TEST(OpusTag, ReadsTheAudioStreamBesideAnother) {
    // The packet is 327 bytes, laced as 255 and 72, so at one value a page it fills two pages and
    // leaves a gap for a foreign page.
    const Bytes comment = oggtest::CommentPacket(kOpus, "v", {"TITLE=" + std::string(300, 't')});
    const Bytes opus_begins = oggtest::MakePacketsPage(5, 0, 2, {test::TextBytes("OpusHead")});
    const Bytes video_begins = oggtest::MakePacketsPage(7, 0, 2, {test::TextBytes("\x80theora")});
    const Bytes video_header = oggtest::MakePacketsPage(7, 1, 0, {test::TextBytes("\x81theora")});
    const Bytes comment_pages = oggtest::LacePages(5, 1, 0, {comment}, 1);  // a lacing value a page
    const auto laced = oggtest::PagesOf(comment_pages);
    ASSERT_EQ(laced.size(), 2u);
    const Bytes between = test::Concat(test::Concat(laced[0].bytes, video_header), laced[1].bytes);
    const struct {
        const char* what;
        std::vector<Bytes> pages;
        // Counted in pages of the finished file, not in entries of the list above, since one entry
        // can hold several pages.
        std::size_t comment_page;        // index of the first comment page
        // Only foreign pages between the first and the last comment page count. In the first case
        // the video pages lie ahead of the comment, in the second one lies behind it, and neither
        // is noted.
        std::vector<std::size_t> other;  // indexes of the pages noted
    } cases[] = {
        {"audio first", {opus_begins, video_begins, video_header, comment_pages}, 3, {}},
        {"audio second", {video_begins, opus_begins, comment_pages, video_header}, 2, {}},
        {"video page among the comment pages", {video_begins, opus_begins, between}, 2, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file;
        for (const auto& part : c.pages) file = test::Concat(file, part);
        OggTags::TOpusTag tag;
        ASSERT_EQ(Load(tag, file), OggTags::OggResultOk);
        EXPECT_EQ(tag.FirstPage.SerialNumber, 5u);
        EXPECT_EQ(tag.GetText("TITLE"), std::string(300, 't'));
        const auto pages = oggtest::PagesOf(file);
        EXPECT_EQ(tag.CommentStart, pages[c.comment_page].offset);
        std::vector<std::int64_t> noted, expected;
        for (const auto& other : tag.OtherPages) noted.push_back(other.Offset);
        for (const std::size_t i : c.other) expected.push_back(pages[i].offset);
        EXPECT_EQ(noted, expected);
    }
}

TEST(OpusTag, LoadFromFileSkipsALeadingId3v2TagAndReportsAMissingFile) {
    test::TempDir dir;
    const Bytes comment = oggtest::CommentPacket(kOpus, "", {"A=b"});
    const Bytes id3 = test::Concat(test::Id3v2Header(4, 0, 20), Bytes(20, 0));
    test::WriteFileBytes(dir / "a.opus", test::Concat(id3, oggtest::SmallStream(5, {comment})));
    OggTags::TOpusTag tag;
    EXPECT_EQ(tag.LoadFromFile(dir / "a.opus"), OggTags::OggResultOk);
    EXPECT_EQ(tag.FileName, dir / "a.opus");
    // The 10-byte ID3v2 header and the 20 bytes it announces come first, so the Ogg data begins at
    // 30.
    EXPECT_EQ(tag.HeaderStart, 30);
    EXPECT_EQ(tag.GetText("A"), "b");
    EXPECT_EQ(tag.LoadFromFile(dir / "missing.opus"), OggTags::OggResultCannotOpen);
}

}  // namespace
