// The FLAC branch of inkstamp end to end on real FLAC files: every comment
// and the cover as metaflac and mutagen read them, the file's other blocks
// and its audio kept, files that are refused, and failures injected into a
// rewrite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "FlacFixture.h"
#include "FlacTags/FlacFormat.h"
#include "Platform/FileSystem.h"
#include "Platform/SaveJournal.h"
#include "support/Bytes.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

using flactest::RawBlock;
using flactest::RawFlac;

namespace {

constexpr int kExceptionExit = 2147483647 & 0xFF;

std::string WriteTags(const test::TempDir& dir, const std::string& cover, const std::string& title = "Morning Tone",
                      bool replay_gain = true, const std::string& name = "tags.ini") {
    test::TagValues values = {{"Title", title},
                              {"Artist", "The Sine Waves"},
                              {"Album", "Test Signals"},
                              {"Genre", "Electronic"},
                              {"Date", "2026"},
                              {"TrackNo", "3"},
                              {"TrackTotal", "12"},
                              {"DiscNo", "2"},
                              {"DiscTotal", "3"},
                              {"Comment", "Zoë's test"},
                              {"AlbumArtist", "Various Oscillators"},
                              {"Composer", "J. Fourier"},
                              {"NameSort", "Tone, Morning"},
                              {"ArtistSort", "Sine Waves, The"},
                              {"AlbumArtistSort", "Oscillators, Various"},
                              {"AlbumSort", "Signals, Test"},
                              {"Cover", cover}};
    if (replay_gain)
        values.insert(values.end(), {{"REPLAYGAIN_ALBUM_GAIN", "-7.00 dB"},
                                     {"REPLAYGAIN_ALBUM_PEAK", "0.999"},
                                     {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
                                     {"REPLAYGAIN_TRACK_PEAK", "0.988"}});
    return test::WriteTagsFile(dir / name, "flac", values);
}

// Every comment of the branch in its order: no disc total, replay gain last.
std::vector<std::string> ExpectedComments(const std::string& title = "Morning Tone") {
    return {"TITLE=" + title,
            "ARTIST=The Sine Waves",
            "ALBUM=Test Signals",
            "GENRE=Electronic",
            "DATE=2026",
            "TRACKNUMBER=3",
            "TRACKTOTAL=12",
            "DISC=2",
            "COMMENT=Zoë's test",
            "ALBUMARTIST=Various Oscillators",
            "COMPOSER=J. Fourier",
            "TITLESORT=Tone, Morning",
            "ARTISTSORT=Sine Waves, The",
            "ALBUMARTISTSORT=Oscillators, Various",
            "ALBUMSORT=Signals, Test",
            "REPLAYGAIN_ALBUM_GAIN=-7.00 dB",
            "REPLAYGAIN_ALBUM_PEAK=0.999",
            "REPLAYGAIN_TRACK_GAIN=-6.50 dB",
            "REPLAYGAIN_TRACK_PEAK=0.988"};
}

std::vector<std::string> MetaflacComments(const std::string& path) {
    return test::SplitLines(test::Shell("metaflac --export-tags-to=- " + test::Quote(path)));
}

// mutagen's comment lines as NAME=value and its picture lines.
void MutagenTags(const std::string& path, std::vector<std::string>& comments, std::vector<std::string>& pictures) {
    for (const auto& line : flactest::MutagenLines(path)) {
        const auto tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        const std::string key = line.substr(tab1 + 1, tab2 - tab1 - 1), value = line.substr(tab2 + 1);
        if (key == "PICTURE") pictures.push_back(value);
        else comments.push_back(key + "=" + value);
    }
}

std::string PictureLine(const std::string& mime, int width, int height, const std::string& image) {
    return "type=3 mime=" + mime + " desc= width=" + std::to_string(width) + " height=" + std::to_string(height) +
           " depth=24 colors=0 size=" + std::to_string(test::FileSize(image)) + " sha256=" + test::Sha256(image);
}

}  // namespace

// The files the layout tests build on: the sample cover in a tags file, and
// one file of each encoder.
class FlacBranchLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        flactest::MakeEncoderFlac(encoder);
        flactest::MakeFfmpegFlac(ffmpeg);
        enc = flactest::SplitFlac(encoder);
    }
    test::TempDir dir;
    const std::string cover = test::SamplePath("cover.jpg");
    const std::string tags = WriteTags(dir, cover);
    const std::string encoder = dir / "encoder.flac", ffmpeg = dir / "ffmpeg.flac";
    RawFlac enc;  // SEEKTABLE, comments, padding
};

// Layouts of real files: after the run the comments and the one picture are
// there, the other blocks are kept in their order, and the audio is the same.
TEST_F(FlacBranchLayouts, WritesEveryCommentAndOnePictureIntoEveryLayout) {
    const RawBlock seek = enc.blocks[0], comments = enc.blocks[1], padding = enc.blocks[2];
    const RawBlock app = flactest::ApplicationBlock("INKS", "application data");
    const RawBlock old_picture{
        6, flactest::SplitFlac([&] {
               const std::string p = dir / "with_picture.flac";
               test::CopyFile(encoder, p);
               test::Shell("metaflac --import-picture-from=" + test::Quote(cover) + " " + test::Quote(p));
               return p;
           }())
               .blocks[2]
               .body};
    ASSERT_EQ(flactest::SplitFlac(dir / "with_picture.flac").blocks[2].type, 6);

    struct Case {
        const char* name;
        std::string base;
        std::vector<RawBlock> blocks;  // empty: the base file as it is
        std::vector<std::uint8_t> prefix;
        bool read_only;
        std::vector<int> kept;  // types of the kept blocks, in order
    } cases[] = {
        {"ffmpeg default padding", ffmpeg, {}, {}, false, {}},
        {"encoder with SEEKTABLE", encoder, {}, {}, false, {3}},
        {"no padding", encoder, {seek, comments}, {}, false, {3}},
        {"padding before the comments", encoder, {padding, seek, comments}, {}, false, {3}},
        {"SEEKTABLE and APPLICATION", encoder, {seek, app, comments, padding}, {}, false, {3, 2}},
        {"APPLICATION behind the padding", encoder, {seek, comments, padding, app}, {}, false, {3, 2}},
        {"existing picture", encoder, {seek, comments, old_picture, padding}, {}, false, {3}},
        {"two paddings", encoder, {seek, padding, comments, {1, std::vector<std::uint8_t>(50)}}, {}, false, {3}},
        {"leading ID3v2 tag", encoder, {}, flactest::Id3v2Tag(1024), false, {3}},
        {"read-only file", encoder, {}, {}, true, {3}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawFlac raw = flactest::SplitFlac(c.base);
        if (!c.blocks.empty()) raw.blocks = c.blocks;
        raw.prefix = c.prefix;
        const std::string path = dir / "case.flac";
        flactest::JoinFlac(raw, path);
        chmod(path.c_str(), c.read_only ? 0444 : 0644);
        const std::string md5 = test::AudioMd5(path);

        const auto run = test::RunInkstamp({tags, path});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        ASSERT_GE(run.lines.size(), 4u);
        EXPECT_EQ(run.lines[run.lines.size() - 4], "Tag type to write is FLAC.");
        EXPECT_EQ(run.lines[run.lines.size() - 3], "Starting to write tags.");
        EXPECT_EQ(run.lines[run.lines.size() - 2], "Saving to file.");
        EXPECT_EQ(run.lines.back(), "Saved to file: " + path);

        flactest::ExpectStreamKept(path, raw);
        EXPECT_EQ(test::AudioMd5(path), md5);
        const RawFlac after = flactest::SplitFlac(path);
        if (c.read_only) {
            struct stat st {};
            stat(path.c_str(), &st);
            EXPECT_TRUE(st.st_mode & S_IWUSR);
        }

        // The kept blocks, in order and unchanged; one picture; the comments.
        std::vector<int> kept;
        int pictures = 0;
        for (const auto& block : after.blocks) {
            if (block.type == 6) ++pictures;
            else if (block.type == 3) EXPECT_EQ(block, seek);
            else if (block.type == 2) EXPECT_EQ(block, app);
            if (block.type == 2 || block.type == 3) kept.push_back(block.type);
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(pictures, 1);
        const auto types = flactest::MetaflacBlockTypes(path);
        EXPECT_EQ(std::count(types.begin(), types.end(), 6), 1);
        EXPECT_EQ(std::count(types.begin(), types.end(), 4), 1);
        EXPECT_EQ(MetaflacComments(path), ExpectedComments());
        std::vector<std::string> comment_lines, picture_lines;
        MutagenTags(path, comment_lines, picture_lines);
        EXPECT_EQ(comment_lines, ExpectedComments());
        EXPECT_EQ(picture_lines, std::vector<std::string>{PictureLine("image/jpeg", 160, 120, cover)});
    }
}

// A second run whose comments fit the padding stays in place; a new cover
// of another size rewrites the file.
TEST(FlacBranch, BothRoutesOnRepeatedRuns) {
    test::TempDir dir;
    const std::string path = dir / "song.flac";
    flactest::MakeFfmpegFlac(path);
    const std::string md5 = test::AudioMd5(path);
    const std::string jpeg = test::SamplePath("cover.jpg");

    ASSERT_EQ(test::RunInkstamp({WriteTags(dir, jpeg), path}).exit_code, 0);
    RawFlac first = flactest::SplitFlac(path);
    EXPECT_EQ(flactest::BlockTypes(first), (std::vector<int>{6, 4, 1}));
    EXPECT_EQ(first.blocks[2].body.size(), 4092u);

    const ino_t inode = test::Inode(path);
    const auto size = test::FileSize(path);
    ASSERT_EQ(test::RunInkstamp({WriteTags(dir, jpeg, "Evening Tone"), path}).exit_code, 0);
    EXPECT_EQ(test::Inode(path), inode);
    EXPECT_EQ(test::FileSize(path), size);
    EXPECT_EQ(flactest::SplitFlac(path).audio_offset, first.audio_offset);
    EXPECT_EQ(MetaflacComments(path), ExpectedComments("Evening Tone"));

    const std::string png = dir / "front.png";
    test::MakeImage(png, 300, 200);
    ASSERT_EQ(test::RunInkstamp({WriteTags(dir, png), path}).exit_code, 0);
    EXPECT_NE(test::Inode(path), inode);
    std::vector<std::string> comments, pictures;
    MutagenTags(path, comments, pictures);
    EXPECT_EQ(comments, ExpectedComments());
    EXPECT_EQ(pictures, std::vector<std::string>{PictureLine("image/png", 300, 200, png)});
    EXPECT_TRUE(flactest::FlacTestPasses(path));
    EXPECT_EQ(test::AudioMd5(path), md5);
}

// What the cover becomes: its MIME type by extension, its size measured for
// PNG and baseline JPEG only, nothing at all when it is missing.
TEST(FlacBranch, CoverKinds) {
    test::TempDir dir;
    const std::string png = dir / "Front.PNG", progressive = dir / "progressive.jpg", bmp = dir / "front.bmp";
    test::MakeImage(dir / "source.png", 64, 48);
    test::CopyFile(dir / "source.png", png);
    test::Shell("convert " + test::Quote(dir / "source.png") + " -interlace Plane " + test::Quote(progressive));
    test::MakeImage(bmp, 40, 30);
    const std::string empty_image = dir / "empty.jpg";
    test::WriteFileText(empty_image, "");

    struct Case {
        std::string cover;
        std::vector<std::string> pictures;
    } cases[] = {
        {png, {PictureLine("image/png", 64, 48, png)}},
        {progressive, {PictureLine("image/jpeg", 0, 0, progressive)}},
        {bmp, {PictureLine("", 0, 0, bmp)}},
        {empty_image, {PictureLine("image/jpeg", 0, 0, empty_image)}},
        {dir / "missing.jpg", {}},
        {"", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.cover);
        const std::string path = dir / "song.flac";
        flactest::MakeFfmpegFlac(path);
        const auto run = test::RunInkstamp({WriteTags(dir, c.cover), path});
        EXPECT_EQ(run.exit_code, 0);
        for (const auto& line : run.lines) EXPECT_EQ(line.rfind("Error", 0), std::string::npos) << line;
        std::vector<std::string> comments, pictures;
        MutagenTags(path, comments, pictures);
        EXPECT_EQ(comments, ExpectedComments());
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_TRUE(flactest::FlacTestPasses(path));
    }
}

TEST(FlacBranch, EmptyValuesAddNoField) {
    test::TempDir dir;
    const std::string path = dir / "song.flac";
    flactest::MakeFfmpegFlac(path);
    const std::string tags =
        test::WriteTagsFile(dir / "few.ini", "flac",
                            {{"Title", "Only"}, {"DiscNo", "2"}, {"DiscTotal", "3"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}});
    ASSERT_EQ(test::RunInkstamp({tags, path}).exit_code, 0);
    EXPECT_EQ(MetaflacComments(path), (std::vector<std::string>{"TITLE=Only", "DISC=2", "REPLAYGAIN_TRACK_PEAK=0.5"}));
}

// Files as other programs leave them: only STREAMINFO (metaflac
// --remove-all --dont-use-padding), an empty SEEKTABLE on either route, a
// last comment block whose length field is short of its fields (ffmpeg
// decodes the file, mutagen reads the list on past it), and a comment list
// cut short inside its block (flac and ffmpeg play it). Each is tagged: the comments and the picture as mutagen and
// mediainfo read them, every block the tag does not own kept, the audio
// the same, and a second run that changes nothing.
TEST_F(FlacBranchLayouts, FilesAsOtherProgramsLeaveThemAreTagged) {
    const RawBlock empty_seek{3, {}}, comments = enc.blocks[1], padding = enc.blocks[2];
    const RawBlock ffmpeg_comments = flactest::SplitFlac(ffmpeg).blocks[0];
    RawBlock cut_comments = ffmpeg_comments;
    cut_comments.body.resize(cut_comments.body.size() - 3);  // the last field's bytes end early

    struct Case {
        const char* name;
        std::string base;
        std::vector<RawBlock> blocks;  // empty: STREAMINFO alone
        std::vector<RawBlock> kept;    // the blocks that must stay, in order
        int short_by = 0;              // taken off the last block's length field
        bool mutagen_reads_it = true;  // before the run
    } cases[] = {
        {"STREAMINFO only", ffmpeg, {}, {}},
        {"empty SEEKTABLE with padding", encoder, {empty_seek, comments, padding}, {empty_seek}},
        {"empty SEEKTABLE without padding", encoder, {comments, empty_seek}, {empty_seek}},
        {"comment block shorter than its fields", ffmpeg, {padding, ffmpeg_comments}, {}, 3},
        {"comment list cut short in its block", ffmpeg, {cut_comments, padding}, {}, 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawFlac raw = flactest::SplitFlac(c.base);
        raw.blocks = c.blocks;
        const std::string path = dir / "case.flac";
        flactest::JoinFlac(raw, path);
        if (c.blocks.empty()) {
            // The same file as metaflac leaves it.
            test::CopyFile(c.base, path);
            test::MustRun("metaflac --remove-all --dont-use-padding " + test::Quote(path));
            raw = flactest::SplitFlac(path);
            ASSERT_TRUE(raw.blocks.empty());
        }
        if (c.short_by > 0) {
            auto bytes = test::ReadFileBytes(path);
            bytes[flactest::BlockHeaderOffset(raw, raw.blocks.size() - 1) + 3] -= static_cast<std::uint8_t>(c.short_by);
            test::WriteFileBytes(path, bytes);
        }
        // flac -t fails on the short length field (ffmpeg decodes the file
        // and mutagen reads it); mutagen fails on the list cut short.
        if (c.short_by == 0) ASSERT_TRUE(flactest::FlacTestPasses(path));
        if (c.mutagen_reads_it) flactest::MutagenLines(path);
        const std::string md5 = test::AudioMd5(path);

        const auto run = test::RunInkstamp({tags, path});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.lines.back(), "Saved to file: " + path);
        flactest::ExpectStreamKept(path, raw);
        EXPECT_EQ(test::AudioMd5(path), md5);

        std::vector<RawBlock> kept;
        for (const auto& block : flactest::SplitFlac(path).blocks)
            if (block.type != 1 && block.type != 4 && block.type != 6) kept.push_back(block);
        EXPECT_EQ(kept, c.kept);
        std::vector<std::string> comment_lines, picture_lines;
        MutagenTags(path, comment_lines, picture_lines);
        EXPECT_EQ(comment_lines, ExpectedComments());
        EXPECT_EQ(picture_lines, std::vector<std::string>{PictureLine("image/jpeg", 160, 120, cover)});
        EXPECT_EQ(
            test::Shell("mediainfo --Inform='General;%Title%|%Performer%|%Album%|%Cover_Mime%' " + test::Quote(path)),
            "Morning Tone|The Sine Waves|Test Signals|image/jpeg\n");
        test::Shell("mediainfo --Cover_Data=base64 --Inform='General;%Cover_Data%' " + test::Quote(path) +
                    " | base64 -d > " + test::Quote(dir / "mediainfo.jpg"));
        EXPECT_EQ(test::Sha256(dir / "mediainfo.jpg"), test::Sha256(cover));

        const std::string sha = test::Sha256(path);
        ASSERT_EQ(test::RunInkstamp({tags, path}).exit_code, 0);
        EXPECT_EQ(test::Sha256(path), sha) << "a second run changes nothing";
    }
}

// Damaged or unsupported files end with an error code or the exception line
// and are left byte for byte as they were.
TEST(FlacBranch, RefusedFilesAreUnchanged) {
    test::TempDir dir;
    const std::string base = dir / "base.flac";
    flactest::MakeEncoderFlac(base);
    const RawFlac raw = flactest::SplitFlac(base);
    const auto bytes = test::ReadFileBytes(base);

    auto last_too_early = bytes;
    last_too_early[4] |= 0x80;  // STREAMINFO flagged last, the other blocks behind it
    test::WriteFileBytes(dir / "last_too_early.flac", last_too_early);
    RawFlac high_type = raw;
    high_type.blocks.insert(high_type.blocks.begin() + 1, RawBlock{8, {1, 2, 3, 4}});
    flactest::JoinFlac(high_type, dir / "high_type.flac");
    test::WriteFileBytes(dir / "truncated.flac", {bytes.begin(), bytes.begin() + 100});
    auto past_end = bytes;
    past_end[flactest::BlockHeaderOffset(raw, 2) + 1] = 0x70;  // padding length
    test::WriteFileBytes(dir / "past_end.flac", past_end);

    struct Case {
        const char* file;
        int exit_code;
        std::string last_line;
    } cases[] = {
        {"last_too_early.flac", 4, "Error: Error code is " + std::to_string(FlacTags::FlacResultFailed)},
        {"high_type.flac", 4, "Error: Error code is " + std::to_string(FlacTags::FlacResultFailed)},
        {"truncated.flac", kExceptionExit, "EReadError: "},
        {"past_end.flac", kExceptionExit, "EReadError: "},
    };
    const std::string tags = WriteTags(dir, test::SamplePath("cover.jpg"));
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir / c.file;
        const std::string sha = test::Sha256(path);
        const auto run = test::RunInkstamp({tags, path});
        EXPECT_EQ(run.exit_code, c.exit_code);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back().rfind(c.last_line, 0), 0u) << run.lines.back();
        EXPECT_EQ(test::Sha256(path), sha);
        EXPECT_FALSE(test::HasTemporaryFileBeside(path));
    }
}

// Failures injected into the system calls of a rewrite: the writes of the
// new metadata, the audio copy, the flush and the rename. Each leaves the
// original file byte for byte, reports the failure, and removes the
// temporary file.
TEST(FlacBranch, InjectedFailuresDuringARewriteLeaveTheOriginal) {
    if (!test::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    test::TempDir dir;
    const std::string original = dir / "original.flac";
    flactest::MakeEncoderFlac(original);
    const std::string tags = WriteTags(dir, test::SamplePath("cover.jpg"));
    const std::string reference = dir / "reference.flac";
    test::CopyFile(original, reference);
    ASSERT_EQ(test::RunInkstamp({tags, reference}).exit_code, 0);
    const std::string old_sha = test::Sha256(original), new_sha = test::Sha256(reference);

    // Only the system calls on the temporary file fail (strace -P); the
    // writes of the console and of the sanitizers go through.
    const std::pair<const char*, const char*> injections[] = {
        {"write", "write:error=ENOSPC:when=1"}, {"write", "write:error=ENOSPC:when=2"},
        {"write", "write:error=EIO:when=2"},    {"copy_file_range", "copy_file_range:error=ENOSPC"},
        {"fsync", "fsync:error=EIO"},           {"rename", "rename:error=EXDEV"},
    };
    for (const auto& [call, injection] : injections) {
        SCOPED_TRACE(injection);
        const std::string path = dir / "song.flac";
        test::CopyFile(original, path);
        int status = 0;
        const std::string out = test::Shell(
            "ASAN_OPTIONS=detect_leaks=0 timeout 60 strace -f -P " + test::Quote(Platform::TemporaryPathFor(path)) +
                " -e trace=" + call + " -e inject=" + injection + " -o /dev/null " + test::Quote(INKSTAMP_EXE) + " " +
                test::Quote(tags) + " " + test::Quote(path) + " 2>&1",
            &status);
        EXPECT_EQ(status, 4) << out;
        EXPECT_NE(out.find("Error: Error code is 65535"), std::string::npos) << out;
        EXPECT_EQ(test::Sha256(path), old_sha);
        EXPECT_FALSE(test::HasTemporaryFileBeside(path));
    }
    // Without an injection the same run completes the rewrite.
    const std::string path = dir / "song.flac";
    test::CopyFile(original, path);
    test::Shell("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null " + test::Quote(INKSTAMP_EXE) + " " +
                test::Quote(tags) + " " + test::Quote(path) + " >/dev/null 2>&1");
    EXPECT_EQ(test::Sha256(path), new_sha);
}

// A FLAC tagged once with a cover (tagged) and the tags of a second save
// that fits in place: a longer title, which the padding takes (tags); the
// file that second save leaves (reference).
struct TSecondSave {
    std::string tagged, tags, reference;
    explicit TSecondSave(const test::TempDir& dir)
        : tagged(dir / "tagged.flac"),
          tags(WriteTags(dir, test::SamplePath("cover.jpg"), "A Morning Tone, Somewhat Longer")),
          reference(dir / "reference.flac") {
        flactest::MakeEncoderFlac(tagged);
        EXPECT_EQ(test::RunInkstamp(
                      {WriteTags(dir, test::SamplePath("cover.jpg"), "Morning Tone", true, "first.ini"), tagged})
                      .exit_code,
                  0);
        test::CopyFile(tagged, reference);
        const unsigned long inode = test::Inode(reference);
        EXPECT_EQ(test::RunInkstamp({tags, reference}).exit_code, 0);
        EXPECT_EQ(test::Inode(reference), inode) << "the save is in place";
    }
};

// A save in place killed at any write or flush (of its journal or of the
// file): the audio still decodes to the same samples, and the next run with
// the same tags file completes the save to exactly the bytes of an
// uninterrupted one, with nothing left beside the file.
TEST(FlacBranch, ASaveInPlaceKilledAtAnyStepIsCompletedByTheNextRun) {
    if (!test::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    test::TempDir dir;
    const TSecondSave save(dir);
    const std::string &tagged = save.tagged, &tags = save.tags, &reference = save.reference;
    const std::string audio = test::AudioMd5(tagged);

    const std::string path = dir / "song.flac";
    const std::string journal = Platform::TemporaryPathFor(path);
    const struct {
        const char* on;
        std::string filter;
        const char* call;
        int steps;
    } kills[] = {
        {"the journal's write", journal, "write", 1},
        {"the journal's flush", journal, "fsync", 1},
        {"the file's writes", path, "write", 3},
        {"the file's flush", path, "fsync", 1},
    };
    for (const auto& kill : kills) {
        for (int when = 1; when <= kill.steps; ++when) {
            SCOPED_TRACE(std::string(kill.on) + " " + std::to_string(when));
            test::CopyFile(tagged, path);
            int status = 0;
            test::Shell("ASAN_OPTIONS=detect_leaks=0 timeout 60 strace -f -P " + test::Quote(kill.filter) +
                            " -e trace=" + kill.call + " -e inject=" + kill.call +
                            ":signal=KILL:when=" + std::to_string(when) + " -o /dev/null " + test::Quote(INKSTAMP_EXE) +
                            " " + test::Quote(tags) + " " + test::Quote(path) + " >/dev/null 2>&1",
                        &status);
            EXPECT_NE(status, 0) << "the run was killed";
            EXPECT_EQ(test::AudioMd5(path), audio);
            const test::RunResult next = test::RunInkstamp({tags, path});
            EXPECT_EQ(next.exit_code, 0);
            EXPECT_EQ(test::Sha256(path), test::Sha256(reference));
            EXPECT_FALSE(test::HasTemporaryFileBeside(path));
        }
    }
}

// A save in place stopped half-way through its new blocks leaves a chain of
// blocks that no reader follows, our own included; the journal beside it is
// carried out before the library reads the file, so the next run completes
// that save and then saves as usual.
TEST(FlacBranch, AJournalIsCarriedOutBeforeTheFileIsRead) {
    test::TempDir dir;
    const TSecondSave save(dir);
    const std::string& tags = save.tags;
    const test::Bytes old_bytes = test::ReadFileBytes(save.tagged), new_bytes = test::ReadFileBytes(save.reference);
    const auto first = static_cast<std::size_t>(
        std::mismatch(old_bytes.begin(), old_bytes.end(), new_bytes.begin()).first - old_bytes.begin());
    const auto last = static_cast<std::size_t>(
        old_bytes.rend() - std::mismatch(old_bytes.rbegin(), old_bytes.rend(), new_bytes.rbegin()).first);
    ASSERT_LT(first, last);

    // The journal of that save, and the file with the first half of its bytes.
    const auto size = static_cast<std::int64_t>(old_bytes.size());
    Platform::TSavePlan plan;
    plan.Expected = Platform::TFileSnapshot(size, 0, test::TextBytes("fLaC"));
    plan.Patches = {{static_cast<std::int64_t>(first), std::span(new_bytes).subspan(first, last - first), 0}};
    const std::string path = dir / "song.flac";
    test::Bytes half = old_bytes;
    std::copy(new_bytes.begin() + static_cast<std::ptrdiff_t>(first),
              new_bytes.begin() + static_cast<std::ptrdiff_t>((first + last) / 2),
              half.begin() + static_cast<std::ptrdiff_t>(first));
    test::WriteFileBytes(path, half);
    const std::string without_journal = dir / "alone.flac";
    test::WriteFileBytes(without_journal, half);
    Platform::TSaveJournal::Open(path, plan, size);
    ASSERT_TRUE(test::HasTemporaryFileBeside(path));

    EXPECT_NE(test::RunInkstamp({tags, without_journal}).exit_code, 0) << "the half-written file is refused";
    EXPECT_EQ(test::RunInkstamp({tags, path}).exit_code, 0);
    EXPECT_EQ(test::Sha256(path), test::Sha256(save.reference));
    EXPECT_FALSE(test::HasTemporaryFileBeside(path));
}
