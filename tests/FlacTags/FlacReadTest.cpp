// Reading the metadata of native FLAC files: the layout the writer relies on,
// the blocks that are kept, and input that must end in an error.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FlacFixture.h"
#include "FlacTags/FlacTag.h"
#include "FlacTags/SkipId3v2.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "support/TestSupport.h"

using namespace FlacTags;

using flactest::RawBlock;
using flactest::RawFlac;

namespace {

std::string Comments(TFlacTag& tag) {
    std::string out;
    for (auto& c : tag.Model.Comments) out += c->Name + "=" + c->GetAsText() + ";";
    return out;
}

// A comment block body: vendor "ven", the count, then the fields, then
// trailing bytes.
std::vector<std::uint8_t> CommentBody(const std::vector<std::string>& fields, std::uint32_t count,
                                      std::size_t trailing) {
    std::vector<std::uint8_t> b = {3, 0, 0, 0, 'v', 'e', 'n', static_cast<std::uint8_t>(count), 0, 0, 0};
    for (const auto& f : fields) {
        b.insert(b.end(), {static_cast<std::uint8_t>(f.size()), 0, 0, 0});
        b.insert(b.end(), f.begin(), f.end());
    }
    b.resize(b.size() + trailing, 0xEE);
    return b;
}

}  // namespace

TEST(FlacRead, EncoderFileLayoutMatchesIndependentSplit) {
    test::TempDir dir;
    const std::string path = dir / "a.flac";
    flactest::MakeEncoderFlac(path);
    test::Shell("metaflac --remove-all-tags --set-tag=title=Morning --set-tag=Artist=Sines " + test::Quote(path));
    const RawFlac raw = flactest::SplitFlac(path);
    ASSERT_EQ(flactest::BlockTypes(raw), (std::vector<int>{3, 4, 1}));

    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(path, true), 0);
    EXPECT_EQ(tag.Layout.Container, FlacTags::TFlacContainer::NativeFlac);
    EXPECT_TRUE(tag.IsValid());
    EXPECT_EQ(tag.Layout.SampleRate, 44100);
    EXPECT_EQ(tag.Layout.Channels, 1);
    EXPECT_EQ(tag.Layout.BitsPerSample, 16);
    EXPECT_EQ(tag.Layout.SampleCount, 44100);
    EXPECT_DOUBLE_EQ(tag.Duration(), 1.0);
    EXPECT_EQ(tag.Layout.FileSize, test::FileSize(path));
    EXPECT_EQ(tag.Layout.AudioStart, raw.audio_offset);
    EXPECT_EQ(tag.Layout.Bitrate,
              static_cast<int>(std::nearbyint((tag.Layout.FileSize - tag.Layout.AudioStart) / 1000.0 * 8)));
    EXPECT_EQ(tag.Layout.CommentBlockNumber, 2);
    EXPECT_EQ(tag.Layout.CommentBlockOffset, static_cast<std::int64_t>(flactest::BlockHeaderOffset(raw, 1) + 4));
    EXPECT_EQ(tag.Layout.CommentBlockSize, static_cast<int>(raw.blocks[1].body.size()));
    EXPECT_EQ(tag.Layout.PaddingBlockNumber, 3);
    EXPECT_EQ(tag.Layout.PaddingSize, static_cast<int>(raw.blocks[2].body.size()));
    EXPECT_TRUE(tag.Layout.PaddingIsLast);
    EXPECT_FALSE(tag.Layout.ExtraPadding);
    EXPECT_EQ(tag.Layout.OtherBlocksSize, static_cast<std::int64_t>(raw.blocks[0].body.size() + 4));
    ASSERT_EQ(tag.Layout.MetaDataBlocks.size(), 1u);
    EXPECT_EQ(tag.Layout.MetaDataBlocks[0].BlockType, 3);
    EXPECT_EQ(tag.Layout.MetaDataBlocks[0].Data.Bytes(), raw.blocks[0].body);
    // Names read from a file are upper-cased; the vendor is the encoder's.
    EXPECT_EQ(Comments(tag), "TITLE=Morning;ARTIST=Sines;");
    EXPECT_TRUE(tag.Model.HasComments);
    EXPECT_EQ(tag.Model.Vendor, flactest::VendorOf(raw.blocks[1]));
}

TEST(FlacRead, KeptBlocksPicturesAndPaddingsAsTheWalkSortsThem) {
    test::TempDir dir;
    const std::string base = dir / "base.flac";
    flactest::MakeEncoderFlac(base);
    RawFlac raw = flactest::SplitFlac(base);
    const RawBlock seektable = raw.blocks[0], comments = raw.blocks[1];
    const RawBlock picture{6, std::vector<std::uint8_t>(100, 7)};
    const RawBlock app = flactest::ApplicationBlock("test", "payload");
    raw.blocks = {{1, std::vector<std::uint8_t>(64)}, seektable, {5, {}}, picture, comments, app,
                  {1, std::vector<std::uint8_t>(32)}};
    const std::string path = dir / "mixed.flac";
    flactest::JoinFlac(raw, path);
    raw = flactest::SplitFlac(path);

    for (bool read_tag : {false, true}) {
        SCOPED_TRACE(read_tag);
        TFlacTag tag;
        ASSERT_EQ(tag.LoadFromFile(path, read_tag), 0);
        EXPECT_EQ(tag.Layout.PaddingBlockNumber, 1);
        EXPECT_EQ(tag.Layout.PaddingSize, 64);
        EXPECT_FALSE(tag.Layout.PaddingIsLast);
        EXPECT_TRUE(tag.Layout.ExtraPadding);
        EXPECT_EQ(tag.Layout.CommentBlockNumber, 5);
        // SEEKTABLE, the empty CUESHEET (4), the picture, APPLICATION, second padding.
        EXPECT_EQ(tag.Layout.OtherBlocksSize,
                  static_cast<std::int64_t>(seektable.body.size() + 4) + 4 + (100 + 4) + (11 + 4) + (32 + 4));
        // The empty block is no block of the tag's: it is kept as it is.
        ASSERT_EQ(tag.Layout.MetaDataBlocks.size(), 4u);
        EXPECT_EQ(tag.Layout.MetaDataBlocks[0].BlockType, 3);
        EXPECT_EQ(tag.Layout.MetaDataBlocks[1].BlockType, 5);
        EXPECT_EQ(tag.Layout.MetaDataBlocks[1].Data.Size(), 0);
        EXPECT_EQ(tag.Layout.MetaDataBlocks[2].BlockType, 2);
        EXPECT_EQ(tag.Layout.MetaDataBlocks[2].Data.Bytes(), app.body);
        EXPECT_EQ(tag.Layout.MetaDataBlocks[3].BlockType, 1);
        EXPECT_EQ(tag.Layout.FilePictureBlocks, 1);
        EXPECT_EQ(tag.Model.PictureBlocks.size(), read_tag ? 1u : 0u);
        if (read_tag) {
            EXPECT_EQ(tag.Model.PictureBlocks[0].Data.Bytes(), picture.body);
        }
        EXPECT_TRUE(tag.Model.Comments.empty());  // the encoder writes no fields
        EXPECT_FALSE(tag.Model.HasComments);
        EXPECT_FALSE(tag.Model.Vendor.empty());
        EXPECT_EQ(tag.Layout.AudioStart, raw.audio_offset);
    }
}

TEST(FlacRead, LeadingId3v2TagIsSkipped) {
    test::TempDir dir;
    const std::string path = dir / "id3.flac";
    flactest::MakeFfmpegFlac(path);
    RawFlac raw = flactest::SplitFlac(path);
    raw.prefix = flactest::Id3v2Tag(300);
    flactest::JoinFlac(raw, path);
    raw = flactest::SplitFlac(path);

    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(path, true), 0);
    EXPECT_EQ(tag.Layout.MetadataStart, 300);
    EXPECT_EQ(tag.Layout.CommentBlockOffset, 300 + 42 + 4);
    EXPECT_EQ(tag.Layout.AudioStart, raw.audio_offset);

    // A leading tag that claims more bytes than the file holds counts as none,
    // so the file is not recognised.
    auto bytes = test::ReadFileBytes(path);
    bytes[6] = 0x7F;
    test::WriteFileBytes(path, bytes);
    Platform::TMemoryStream stream(bytes);
    EXPECT_EQ(SkipID3v2(stream), 0);
    EXPECT_EQ(tag.LoadFromFile(path, true), FlacResultNotRecognised);
}

TEST(FlacRead, SkipId3v2SizesTheTagOrGivesZero) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::int64_t expected;
    } cases[] = {
        {flactest::Id3v2Tag(10), 10},
        {flactest::Id3v2Tag(1000), 1000},
        {{'I', 'D', '3'}, 0},  // too short for a header
        {{'f', 'L', 'a', 'C', 0, 0, 0, 0, 0, 0}, 0},
        {{}, 0},
    };
    for (auto& c : cases) {
        Platform::TMemoryStream stream(c.bytes);
        EXPECT_EQ(SkipID3v2(stream), c.expected) << flactest::Hex(c.bytes);
    }
}

// Files that are not FLAC, or whose metadata is cut short or damaged, give an
// error code or EReadError; the walk always ends.
TEST(FlacRead, DamagedMetadataEndsWithCodeOrReadError) {
    test::TempDir dir;
    const std::string good = dir / "good.flac";
    flactest::MakeEncoderFlac(good);
    const auto bytes = test::ReadFileBytes(good);
    const RawFlac raw = flactest::SplitFlac(good);
    const std::size_t comment_at = flactest::BlockHeaderOffset(raw, 1);  // header of the comment block

    auto cut = [&](std::size_t n) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    };
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> with) {
        auto b = bytes;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    RawFlac info_only = raw;
    info_only.blocks.clear();
    flactest::JoinFlac(info_only, dir / "info_only.flac");
    RawFlac high_type = raw;
    high_type.blocks.insert(high_type.blocks.begin() + 1, RawBlock{9, {1, 2, 3}});
    flactest::JoinFlac(high_type, dir / "high_type.flac");

    struct Case {
        const char* name;
        std::vector<std::uint8_t> content;
        int code;  // -1: EReadError expected
        bool valid;
    } cases[] = {
        {"empty file", {}, FlacResultNotRecognised, false},
        {"marker only", cut(4), -1, false},
        {"inside STREAMINFO", cut(30), -1, false},
        {"behind STREAMINFO", cut(42), -1, false},
        {"inside a block header", cut(comment_at + 2), -1, false},
        {"inside the comments", cut(comment_at + 20), -1, false},
        {"inside the padding", cut(raw.audio_offset - 100), -1, false},
        {"block length past the end", patched(comment_at + 1, {0x7F, 0xFF, 0xFF}), -1, false},
        {"first block not STREAMINFO", patched(4, {3}), FlacResultNotRecognised, false},
        {"STREAMINFO of wrong length", patched(5, {0, 0, 33}), FlacResultNotRecognised, false},
        {"Ogg stream cut short", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0}, FlacResultNotOggFlac, false},
        {"not audio", {'R', 'I', 'F', 'F', 1, 2, 3, 4}, FlacResultNotRecognised, false},
        {"STREAMINFO only", test::ReadFileBytes(dir / "info_only.flac"), FlacResultNoMetadataBlocks, true},
        {"block type 9", test::ReadFileBytes(dir / "high_type.flac"), FlacResultOk, false},
        {"block type 127", patched(comment_at, {0x7F}), FlacResultOk, false},
        {"block type 9 with a length past the end", patched(comment_at, {0x09, 0xFF, 0xFF, 0xFF}), FlacResultOk, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "case.flac";
        test::WriteFileBytes(path, c.content);
        TFlacTag tag;
        if (c.code < 0) {
            EXPECT_THROW(tag.LoadFromFile(path, true), Platform::EReadError);
            continue;
        }
        EXPECT_EQ(tag.LoadFromFile(path, true), c.code);
        EXPECT_EQ(tag.IsValid(), c.valid);
        // The end of the metadata is known only for a valid stream.
        if (!c.valid) EXPECT_EQ(tag.Layout.AudioStart, 0);
    }
    TFlacTag tag;
    EXPECT_EQ(tag.LoadFromFile(dir / "missing.flac", true), FlacResultCannotOpen);
    test::WriteFileBytes(dir / "info_only.flac", test::ReadFileBytes(dir / "info_only.flac"));
    ASSERT_EQ(tag.LoadFromFile(dir / "info_only.flac", true), FlacResultNoMetadataBlocks);
    EXPECT_EQ(tag.Layout.AudioStart, 42);
}

// The comments are parsed inside the block's own length: bytes the fields
// leave over do not throw the walk off the next block.
TEST(FlacRead, CommentBlockIsParsedWithinItsLength) {
    test::TempDir dir;
    const std::string base = dir / "base.flac";
    flactest::MakeFfmpegFlac(base);
    RawFlac raw = flactest::SplitFlac(base);
    ASSERT_EQ(flactest::BlockTypes(raw), (std::vector<int>{4, 1}));
    const std::string path = dir / "c.flac";

    raw.blocks[0].body = CommentBody({"title=A", "no equals sign", "=anonymous", "Artist=B"}, 4, 0);
    flactest::JoinFlac(raw, path);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(path, true), 0);
    EXPECT_EQ(Comments(tag), "TITLE=A;=anonymous;ARTIST=B;");
    EXPECT_EQ(tag.Model.Vendor, "ven");

    raw.blocks[0].body = CommentBody({"title=A"}, 1, 13);
    flactest::JoinFlac(raw, path);
    raw = flactest::SplitFlac(path);
    TFlacTag trailing;
    ASSERT_EQ(trailing.LoadFromFile(path, true), 0);
    EXPECT_EQ(Comments(trailing), "TITLE=A;");
    EXPECT_EQ(trailing.Layout.PaddingBlockNumber, 2);
    EXPECT_EQ(trailing.Layout.AudioStart, raw.audio_offset);
}

// Comment lists that do not end within their block, as other taggers left
// them. A block with a block behind it ends at its length (players find the
// next block there) and its comments are left unread. Behind the last block
// the first frame begins where the list ends when it is read on past the
// length (a length field short of the list, which mutagen reads on), or at
// the length (a list cut short); where neither holds, the walk fails.
TEST(FlacRead, CommentListsThatDoNotEndInTheirBlock) {
    test::TempDir dir;
    const std::string base = dir / "base.flac";
    flactest::MakeFfmpegFlac(base);
    const RawFlac ffmpeg = flactest::SplitFlac(base);
    const RawBlock padding = ffmpeg.blocks[1];
    const std::string path = dir / "c.flac";
    const struct {
        const char* what;
        std::vector<std::uint8_t> body;
        int short_by;          // taken off the comment block's length field
        bool last;             // the comment block is the last block
        std::string comments;  // "-": the walk fails
        std::size_t taken;     // the bytes of the comment block taken
    } cases[] = {
        {"count past the fields, a block behind", CommentBody({"title=A"}, 2, 0), 0, false, "", 22},
        {"count past the fields, last", CommentBody({"title=A"}, 2, 0), 0, true, "", 22},
        {"length field short, last", CommentBody({"title=A", "artist=B"}, 2, 0), 5, true, "TITLE=A;ARTIST=B;", 34},
        // The walk takes the block at its length and meets bytes that are no block.
        {"length field short, a block behind", CommentBody({"title=A", "artist=B"}, 2, 0), 5, false, "", 29},
        {"length field short, no frame behind either end", CommentBody({"title=A", "artist=B"}, 2, 0), 5, true, "-", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawFlac raw = ffmpeg;
        raw.blocks = c.last ? std::vector<RawBlock>{padding, {4, c.body}} : std::vector<RawBlock>{{4, c.body}, padding};
        if (c.comments == "-") raw.audio.insert(raw.audio.begin(), 0);  // no frame right behind the metadata
        flactest::JoinFlac(raw, path);
        auto bytes = test::ReadFileBytes(path);
        const std::size_t header = flactest::BlockHeaderOffset(raw, c.last ? 1 : 0);
        bytes[header + 3] = static_cast<std::uint8_t>(bytes[header + 3] - c.short_by);
        test::WriteFileBytes(path, bytes);
        TFlacTag tag;
        if (c.comments == "-") {
            EXPECT_THROW(tag.LoadFromFile(path, true), Platform::EReadError);
            continue;
        }
        ASSERT_EQ(tag.LoadFromFile(path, true), 0);
        EXPECT_EQ(Comments(tag), c.comments);
        EXPECT_EQ(tag.Layout.FileCommentBlocks, 1);
        EXPECT_EQ(tag.Layout.CommentBlockSize, static_cast<std::int32_t>(c.taken));
        const bool walked_through = c.last || c.short_by == 0;
        EXPECT_EQ(tag.Layout.AudioStart,
                  walked_through ? static_cast<std::int64_t>(flactest::BlockHeaderOffset(raw, 2)) : 0);
    }
}

// Loading another file keeps the comments and pictures already held.
TEST(FlacRead, SecondLoadAddsCommentsBehindTheFirst) {
    test::TempDir dir;
    const std::string a = dir / "a.flac", b = dir / "b.flac";
    flactest::MakeFfmpegFlac(a);
    test::CopyFile(a, b);
    test::Shell("metaflac --remove-all-tags --set-tag=TITLE=one " + test::Quote(a));
    test::Shell("metaflac --remove-all-tags --set-tag=TITLE=two " + test::Quote(b));
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(a, true), 0);
    ASSERT_EQ(tag.LoadFromFile(b, true), 0);
    EXPECT_EQ(Comments(tag), "TITLE=one;TITLE=two;");
}

// A stream that claims very few samples behind a lot of audio has an average
// bitrate past what the field holds; it is held at the largest value.
TEST(FlacRead, BitrateBeyondItsFieldIsHeldAtTheLargestValue) {
    std::vector<std::uint8_t> bytes = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    // 655350 Hz, one channel, 16 bits, one sample in all.
    const std::vector<std::uint8_t> streaminfo = {0x10, 0,    0x10, 0,    0,    0, 0, 0, 0,
                                                  0,    0x9F, 0xFF, 0x60, 0xF0, 0, 0, 0, 1};
    bytes.insert(bytes.end(), streaminfo.begin(), streaminfo.end());
    bytes.resize(42 + 1000000, 0);
    Platform::TMemoryStream stream(bytes);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromStream(stream, false), FlacResultNoMetadataBlocks);
    ASSERT_TRUE(tag.IsValid());
    EXPECT_EQ(tag.Layout.SampleRate, 655350);
    EXPECT_EQ(tag.Layout.SampleCount, 1);
    EXPECT_EQ(tag.Layout.AudioStart, 42);
    EXPECT_EQ(tag.Layout.Bitrate, std::numeric_limits<std::int32_t>::max());
}
