// Saving a FLAC tag into real FLAC files: which route is taken, what the file
// holds afterwards as independent readers see it, and files that are refused.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "FlacFixture.h"
#include "FlacTags/FlacTag.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/MemoryStream.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

using namespace FlacTags;

using flactest::RawBlock;
using flactest::RawFlac;

namespace {

void SetComments(TFlacTag& tag, const std::string& title = "Morning Tone") {
    tag.SetText("TITLE", title);
    tag.SetText("ARTIST", "The Sine Waves");
    tag.SetText("DISC", "1");
}

std::vector<std::uint8_t> PictureBody(TFlacTag& tag, const std::vector<std::uint8_t>& image,
                                      const std::string& mime = "image/png") {
    TFlacTagCoverArtInfo info;
    info.PictureType = 3;
    info.MIMEType = mime;
    info.Width = 4;
    info.Height = 2;
    info.ColorDepth = 24;
    Platform::TMemoryStream stream(image);
    const int index = tag.AddPictureBlock();
    EXPECT_TRUE(tag.SetPictureBlock(index, stream, info));
    return tag.Model.PictureBlocks[static_cast<std::size_t>(index)].Data.Bytes();
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The file passes flac's own check, metaflac lists the expected blocks and
// the audio bytes are those of the original.
void ExpectSound(const std::string& path, const std::vector<int>& types, const RawFlac& before) {
    flactest::ExpectStreamKept(path, before);
    EXPECT_EQ(flactest::MetaflacBlockTypes(path), types);
}

}  // namespace

TEST(FlacSave, CommentsThatFitThePaddingAreWrittenInPlace) {
    test::TempDir dir;
    const std::string path = dir / "in_place.flac";
    flactest::MakeEncoderFlac(path);
    const RawFlac before = flactest::SplitFlac(path);
    const ino_t inode = test::Inode(path);

    TFlacTag tag;
    SetComments(tag);
    ASSERT_EQ(tag.SaveToFile(path), 0);
    EXPECT_TRUE(tag.Model.HasComments);
    EXPECT_EQ(test::Inode(path), inode);
    EXPECT_EQ(test::FileSize(path), static_cast<std::int64_t>(before.audio_offset + before.audio.size()));
    ExpectSound(path, {3, 4, 1}, before);
    const RawFlac after = flactest::SplitFlac(path);
    EXPECT_EQ(after.audio_offset, before.audio_offset);
    EXPECT_EQ(after.blocks[0], before.blocks[0]);  // the SEEKTABLE
    EXPECT_EQ(after.blocks[1].body.size() + after.blocks[2].body.size(),
              before.blocks[1].body.size() + before.blocks[2].body.size());

    const auto lines = flactest::MutagenLines(path);
    EXPECT_TRUE(HasLine(lines, "flac\tTITLE\tMorning Tone"));
    EXPECT_TRUE(HasLine(lines, "flac\tARTIST\tThe Sine Waves"));
    EXPECT_TRUE(HasLine(lines, "flac\tDISC\t1"));
    EXPECT_EQ(lines.size(), 3u);  // the encoder's own comments are replaced

    // The encoder's vendor string is written again.
    TFlacTag read;
    ASSERT_EQ(read.LoadFromFile(path, true), 0);
    EXPECT_EQ(read.Model.Vendor, flactest::VendorOf(before.blocks[1]));
    EXPECT_EQ(flactest::VendorOf(after.blocks[1]), flactest::VendorOf(before.blocks[1]));
}

// The padding must be strictly larger than the growth of the comment block.
TEST(FlacSave, FitTestIsStrict) {
    test::TempDir dir;
    const std::string base = dir / "base.flac";
    flactest::MakeEncoderFlac(base, "--padding=100");
    TFlacTag probe;
    ASSERT_EQ(probe.LoadFromFile(base, false), 0);
    ASSERT_EQ(probe.Layout.PaddingSize, 100);
    const std::int64_t vendor = static_cast<std::int64_t>(probe.Model.Vendor.size());

    for (int excess : {-1, 0}) {
        SCOPED_TRACE(excess);
        const std::string path = dir / ("f" + std::to_string(excess) + ".flac");
        test::CopyFile(base, path);
        const RawFlac before = flactest::SplitFlac(path);
        // Body: vendor length + vendor + count + one field "X=" + value.
        const std::int64_t wanted = probe.Layout.CommentBlockSize + probe.Layout.PaddingSize + excess;
        const std::int64_t value_length = wanted - (4 + vendor + 4 + 4 + 2);
        TFlacTag tag;
        tag.SetText("X", std::string(static_cast<std::size_t>(value_length), 'v'));
        const ino_t inode = test::Inode(path);
        ASSERT_EQ(tag.SaveToFile(path), 0);
        const RawFlac after = flactest::SplitFlac(path);
        ASSERT_EQ(flactest::BlockTypes(after), (std::vector<int>{3, 4, 1}));
        EXPECT_EQ(static_cast<std::int64_t>(after.blocks[1].body.size()), wanted);
        if (excess < 0) {
            EXPECT_EQ(test::Inode(path), inode);
            EXPECT_EQ(after.blocks[2].body.size(), 1u);
            EXPECT_EQ(after.audio_offset, before.audio_offset);
        } else {
            EXPECT_NE(test::Inode(path), inode);
            EXPECT_EQ(after.blocks[2].body.size(), 4092u);
        }
        ExpectSound(path, {3, 4, 1}, before);
    }
}

TEST(FlacSave, AddingAPictureRewritesWithFreshPaddingAndKeepsOtherBlocksInOrder) {
    test::TempDir dir;
    const std::string path = dir / "rewrite.flac";
    flactest::MakeEncoderFlac(path);
    RawFlac raw = flactest::SplitFlac(path);
    const RawBlock app = flactest::ApplicationBlock("ABCD", "application payload");
    raw.blocks.insert(raw.blocks.begin() + 1, app);  // SEEKTABLE, APPLICATION, comments, padding
    flactest::JoinFlac(raw, path);
    chmod(path.c_str(), 0640);
    const std::string md5 = test::AudioMd5(path);
    const ino_t inode = test::Inode(path);

    TFlacTag tag;
    SetComments(tag);
    test::MakeImage(dir / "image.png", 4, 2);
    const auto image = test::ReadFileBytes(dir / "image.png");
    const auto picture = PictureBody(tag, image);
    ASSERT_EQ(tag.SaveToFile(path), 0);

    EXPECT_NE(test::Inode(path), inode);
    EXPECT_EQ(test::PermissionBits(path), 0640u);
    ExpectSound(path, {6, 3, 2, 4, 1}, raw);
    EXPECT_EQ(test::AudioMd5(path), md5);
    const RawFlac after = flactest::SplitFlac(path);
    EXPECT_EQ(after.blocks[0].body, picture);
    EXPECT_EQ(after.blocks[1], raw.blocks[0]);
    EXPECT_EQ(after.blocks[2], app);
    EXPECT_EQ(after.blocks[4].body, std::vector<std::uint8_t>(4092, 0));
    const auto lines = flactest::MutagenLines(path);
    EXPECT_TRUE(HasLine(lines, "flac\tPICTURE\ttype=3 mime=image/png desc= width=4 height=2 depth=24 colors=0 size=" +
                                   std::to_string(image.size()) + " sha256=" + test::Sha256(dir / "image.png")));
}

// Layouts of real files and what each save makes of them: the route, the
// blocks afterwards (kept blocks unchanged and in order) and sound audio.
TEST(FlacSave, LayoutsAndTheirRoutes) {
    test::TempDir dir;
    const std::string encoder = dir / "encoder.flac";
    flactest::MakeEncoderFlac(encoder);
    const RawFlac base = flactest::SplitFlac(encoder);
    const RawBlock seek = base.blocks[0], comments = base.blocks[1], padding = base.blocks[2];
    const RawBlock app = flactest::ApplicationBlock("XYZW", "kept");
    const RawBlock picture{6, std::vector<std::uint8_t>(300, 9)};

    struct Case {
        const char* name;
        std::vector<RawBlock> blocks;
        bool in_place;
        std::vector<int> types_after;
    } cases[] = {
        {"no padding", {seek, comments}, false, {3, 4, 1}},
        {"no comment block", {seek, padding}, false, {3, 4, 1}},
        {"padding before the comments", {seek, padding, comments}, true, {3, 4, 1}},
        {"padding not last", {seek, comments, padding, app}, true, {3, 4, 1, 2}},
        {"two paddings", {seek, comments, padding, app, {1, std::vector<std::uint8_t>(100)}}, true, {3, 2, 4, 1}},
        {"two comment blocks", {comments, seek, comments, padding}, false, {3, 4, 1}},
        {"empty block", {{1, {}}, seek, comments, padding}, false, {3, 4, 1}},
        {"existing picture", {seek, comments, picture, padding}, false, {3, 4, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawFlac raw = base;
        raw.blocks = c.blocks;
        const std::string path = dir / "case.flac";
        flactest::JoinFlac(raw, path);
        const ino_t inode = test::Inode(path);
        const auto size = test::FileSize(path);

        TFlacTag tag;
        SetComments(tag);
        ASSERT_EQ(tag.SaveToFile(path), 0);
        EXPECT_EQ(test::Inode(path) == inode, c.in_place);
        if (c.in_place) EXPECT_EQ(test::FileSize(path), size);
        ExpectSound(path, c.types_after, raw);
        const RawFlac after = flactest::SplitFlac(path);
        for (const auto& block : after.blocks)
            if (block.type == 3) EXPECT_EQ(block, seek);
            else if (block.type == 2) EXPECT_EQ(block, app);
        const auto lines = flactest::MutagenLines(path);
        EXPECT_TRUE(HasLine(lines, "flac\tTITLE\tMorning Tone"));
        EXPECT_EQ(lines.size(), 3u);
    }
}

// In-place saves compare the blocks in front of the comments by size only;
// a new picture of the same size as the old one must still be written.
TEST(FlacSave, PictureOfTheSameSizeReplacesTheOldOne) {
    test::TempDir dir;
    const std::string path = dir / "same_size.flac";
    flactest::MakeFfmpegFlac(path);
    const RawFlac before = flactest::SplitFlac(path);
    {
        TFlacTag tag;
        SetComments(tag);
        PictureBody(tag, std::vector<std::uint8_t>(1000, 1));
        ASSERT_EQ(tag.SaveToFile(path), 0);
    }
    const auto size = test::FileSize(path);
    const ino_t inode = test::Inode(path);
    TFlacTag tag;
    SetComments(tag, "Evening Tone");
    const auto second = PictureBody(tag, std::vector<std::uint8_t>(1000, 2));
    ASSERT_EQ(tag.SaveToFile(path), 0);
    EXPECT_EQ(test::Inode(path), inode);  // still in place
    EXPECT_EQ(test::FileSize(path), size);
    ExpectSound(path, {6, 4, 1}, before);
    EXPECT_EQ(flactest::SplitFlac(path).blocks[0].body, second);
}

TEST(FlacSave, LeadingId3v2TagAndReadOnlyFileOnBothRoutes) {
    test::TempDir dir;
    const std::string base = dir / "base.flac";
    flactest::MakeFfmpegFlac(base);
    RawFlac raw = flactest::SplitFlac(base);
    raw.prefix = flactest::Id3v2Tag(500);
    for (bool picture : {false, true}) {
        SCOPED_TRACE(picture);
        const std::string path = dir / "id3.flac";
        flactest::JoinFlac(raw, path);
        chmod(path.c_str(), 0444);
        const ino_t inode = test::Inode(path);
        TFlacTag tag;
        SetComments(tag);
        if (picture) PictureBody(tag, std::vector<std::uint8_t>(64, 3));
        ASSERT_EQ(tag.SaveToFile(path), 0);
        EXPECT_EQ(test::Inode(path) == inode, !picture);
        EXPECT_EQ(test::PermissionBits(path), 0644u);
        ExpectSound(path, picture ? std::vector<int>{6, 4, 1} : std::vector<int>{4, 1}, raw);
        EXPECT_TRUE(HasLine(flactest::MutagenLines(path), "flac\tTITLE\tMorning Tone"));
    }
}

// A picture entry that was never filled would be a PICTURE block without a
// body, which metaflac and mutagen reject; it is left out.
TEST(FlacSave, UnfilledPictureEntryIsLeftOut) {
    test::TempDir dir;
    const std::string path = dir / "unfilled.flac";
    flactest::MakeFfmpegFlac(path);
    const RawFlac before = flactest::SplitFlac(path);
    TFlacTag tag;
    SetComments(tag);
    tag.AddPictureBlock();
    ASSERT_EQ(tag.SaveToFile(path), 0);
    ExpectSound(path, {4, 1}, before);
    EXPECT_EQ(flactest::MutagenLines(path).size(), 3u);
}

// Files that cannot be saved safely are left byte for byte as they were.
TEST(FlacSave, RefusedFilesAreLeftUnchanged) {
    test::TempDir dir;
    const std::string base = dir / "base.flac";
    flactest::MakeEncoderFlac(base);
    const RawFlac raw = flactest::SplitFlac(base);

    RawFlac high_type = raw;
    high_type.blocks.insert(high_type.blocks.begin() + 1, RawBlock{7, {1, 2, 3, 4}});
    flactest::JoinFlac(high_type, dir / "high_type.flac");
    const auto bytes = test::ReadFileBytes(base);
    // STREAMINFO flagged as the last block with the other blocks behind it:
    // no frame follows STREAMINFO, so nothing may be put there.
    auto last_too_early = bytes;
    last_too_early[4] |= 0x80;
    test::WriteFileBytes(dir / "last_too_early.flac", last_too_early);
    test::WriteFileBytes(dir / "truncated.flac", {bytes.begin(), bytes.begin() + 200});
    auto past_end = bytes;
    past_end[flactest::BlockHeaderOffset(raw, 1) + 1] = 0x40;  // comment block length far past the end
    test::WriteFileBytes(dir / "past_end.flac", past_end);

    struct Case {
        const char* file;
        bool throws;
    } cases[] = {
        {"last_too_early.flac", false}, {"high_type.flac", false}, {"truncated.flac", true}, {"past_end.flac", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir / c.file;
        const std::string sha = test::Sha256(path);
        TFlacTag tag;
        SetComments(tag);
        PictureBody(tag, std::vector<std::uint8_t>(64, 3));
        if (c.throws) EXPECT_THROW(tag.SaveToFile(path), Platform::EReadError);
        else EXPECT_EQ(tag.SaveToFile(path), FlacResultFailed);
        EXPECT_EQ(test::Sha256(path), sha);
        EXPECT_FALSE(test::HasTemporaryFileBeside(path));
    }
    // A file that cannot be opened keeps that cause.
    TFlacTag tag;
    EXPECT_EQ(tag.SaveToFile(dir / "missing.flac"), FlacResultCannotOpen);
}

TEST(FlacSave, FileInUseOrTempNotCreatableLeavesFileUnchanged) {
    test::TempDir dir;
    const std::string path = dir / "busy.flac";
    flactest::MakeFfmpegFlac(path);
    const std::string sha = test::Sha256(path);
    {
        // Another reader holds the file: neither route may write it.
        Platform::TFileStream reader(path, Platform::FileOpenMode::Read);
        TFlacTag in_place;
        SetComments(in_place);
        EXPECT_EQ(in_place.SaveToFile(path), FlacResultCannotOpen);
        TFlacTag rewrite;
        SetComments(rewrite);
        PictureBody(rewrite, std::vector<std::uint8_t>(64, 3));
        EXPECT_EQ(rewrite.SaveToFile(path), FlacResultInUse);
    }
    EXPECT_EQ(test::Sha256(path), sha);

    // No room for a temporary name beside the file.
    const std::string long_path = dir / test::LongestNameWithoutRoomForATemporaryName(".flac");
    test::CopyFile(path, long_path);
    TFlacTag tag;
    SetComments(tag);
    PictureBody(tag, std::vector<std::uint8_t>(64, 3));
    EXPECT_EQ(tag.SaveToFile(long_path), FlacResultCannotCreateTemp);
    EXPECT_EQ(test::Sha256(long_path), sha);

    // A file of the user's under the old temporary name stays; a leftover of
    // ours from an earlier crash is removed.
    test::WriteFileText(path + "~", "the user's");
    test::WriteFileText(Platform::TemporaryPathFor(path), "stale");
    ASSERT_EQ(tag.SaveToFile(path), 0);
    EXPECT_FALSE(test::HasTemporaryFileBeside(path));
    EXPECT_EQ(test::ReadFileBytes(path + "~"),
              (std::vector<std::uint8_t>{'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'', 's'}));
    EXPECT_TRUE(flactest::FlacTestPasses(path));
}

// Encoders that cannot seek back leave the total sample count at 0
// ("unknown"); such a stream is still valid and is tagged on both routes.
TEST(FlacSave, UnknownSampleCountIsTaggedOnBothRoutes) {
    test::TempDir dir;
    const std::string path = dir / "no_count.flac";
    flactest::MakeEncoderFlac(dir / "base.flac");
    RawFlac raw = flactest::SplitFlac(dir / "base.flac");
    std::fill(raw.streaminfo.begin() + 14, raw.streaminfo.begin() + 18, 0);
    raw.streaminfo[13] &= 0xF0;
    flactest::JoinFlac(raw, path);
    const RawFlac before = flactest::SplitFlac(path);
    ASSERT_TRUE(flactest::FlacTestPasses(path));

    TFlacTag comments;
    SetComments(comments);
    EXPECT_EQ(comments.SaveToFile(path), FlacResultOk);  // fits the padding: in place
    flactest::ExpectStreamKept(path, before);

    TFlacTag with_picture;
    SetComments(with_picture);
    PictureBody(with_picture, std::vector<std::uint8_t>(20000, 5));
    EXPECT_EQ(with_picture.SaveToFile(path), FlacResultOk);  // too big: rewritten
    flactest::ExpectStreamKept(path, before);
    EXPECT_TRUE(HasLine(flactest::MutagenLines(path), "flac\tTITLE\tMorning Tone"));
}
