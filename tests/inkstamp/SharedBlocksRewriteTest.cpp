// Whole-file rewrites of large files on file systems that share blocks
// between files (XFS, Btrfs): a 300 MB file that gets a 1 MB cover (and, for
// an MP3 file, its first tag) keeps its audio, is read right by independent readers, and its
// audio blocks are shared with the old file instead of copied, so that the
// save writes little more than its new metadata.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/Bytes.h"
#include "support/ScratchFileSystem.h"
#include "support/TestSupport.h"

namespace {

constexpr std::int64_t kMiB = 1 << 20;

// How one kind of large file is made with ffmpeg: long makes the ~300 MB
// file, short a few seconds of the same kind as a reference.
struct TKind {
    const char* name;
    const char* tags;  // under samples/tags/
    const char* extension;
    std::string (*make)(const std::string& out, bool long_file);
};

std::string Ffmpeg(const std::string& args) { return "ffmpeg -nostdin -v error -y " + args; }
std::string Noise(int seconds) {
    return "-f lavfi -i anoisesrc=d=" + std::to_string(seconds) + ":c=white:r=44100:a=1 -ac 2 ";
}

const TKind kKinds[] = {
    {"flac", "flac.ini", "flac",
     [](const std::string& out, bool long_file) {
         return Ffmpeg(Noise(long_file ? 2200 : 2) + "-c:a flac -compression_level 0 " + test::Quote(out));
     }},
    // A long MP3 without a tag: one minute repeated frame by frame.
    {"mp3", "id3v2.ini", "mp3",
     [](const std::string& out, bool long_file) {
         const std::string piece = out + ".piece.mp3", bare = "-write_xing 0 -id3v2_version 0 ";
         return Ffmpeg(Noise(60) + "-c:a libmp3lame -b:a 320k " + bare + test::Quote(piece)) + " && " +
                Ffmpeg("-stream_loop " + std::string(long_file ? "124" : "0") + " -i " + test::Quote(piece) +
                       " -c copy " + bare + test::Quote(out)) +
                " && rm " + test::Quote(piece);
     }},
    // A fast-start M4A: moov in front of mdat, so a larger moov moves the audio.
    {"m4a", "alac.ini", "m4a",
     [](const std::string& out, bool long_file) {
         const std::string piece = out + ".piece.m4a";
         return Ffmpeg(Noise(long_file ? 60 : 3) + "-c:a alac " + test::Quote(piece)) + " && " +
                Ffmpeg("-stream_loop " + std::string(long_file ? "29" : "0") + " -i " + test::Quote(piece) +
                       " -c copy -movflags +faststart " + test::Quote(out)) +
                " && rm " + test::Quote(piece);
     }},
    // A WAV file whose ID3 chunk lies in front of the audio, so a grown tag
    // moves the audio.
    {"wav", "id3v2.ini", "wav",
     [](const std::string& out, bool long_file) {
         const std::string bare = out + ".bare.wav";
         return Ffmpeg(Noise(long_file ? 1700 : 2) + test::Quote(bare)) + " && " +
                test::Quote(test::ToolPath("add_id3_chunk.py")) + " " + test::Quote(bare) + " " + test::Quote(out) +
                " && rm " + test::Quote(bare);
     }},
};

// The shipped tags file of the kind with its cover replaced.
std::string TagsFile(const test::TempDir& dir, const TKind& kind, const std::string& cover) {
    const test::Bytes shipped = test::ReadFileBytes(test::SamplePath("tags/") + kind.tags);
    std::string text;
    for (const std::string& line : test::SplitLines(std::string(shipped.begin(), shipped.end())))
        text += (line.rfind("Cover=", 0) == 0 ? "Cover=" + cover : line) + "\n";
    const std::string path = dir / (std::string(kind.name) + ".ini");
    test::WriteFileText(path, text);
    return path;
}

// A cover of about 1 MB: a PNG of noise.
std::string Cover(const test::TempDir& dir) {
    const std::string path = dir / "cover.png";
    test::MustRun(Ffmpeg("-f lavfi -i color=c=gray:s=600x600,noise=alls=100:allf=t -frames:v 1 " + test::Quote(path)));
    return path;
}

std::string FfprobeTitle(const std::string& path) {
    return test::Shell("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 " + test::Quote(path));
}

struct TCase {
    const char* file_system;
    TKind kind;
};

// Readable names for the test listing.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.kind.name << " on " << c.file_system; }

class LargeRewrite : public testing::TestWithParam<TCase> {};

TEST_P(LargeRewrite, SharesTheAudioWithTheOldFileAndKeepsItIntact) {
    const TCase c = GetParam();
    MOUNT_SCRATCH_OR_SKIP(fs, c.file_system);
    test::TempDir dir;
    const std::string cover = Cover(dir);
    const std::string tags = TagsFile(dir, c.kind, cover);
    const std::string audio = *fs / ("song." + std::string(c.kind.extension));
    const std::string reference = dir / ("reference." + std::string(c.kind.extension));
    test::MustRun(c.kind.make(audio, true));
    test::MustRun(c.kind.make(reference, false));
    const std::int64_t old_size = test::FileSize(audio);
    ASSERT_GT(old_size, 250 * kMiB);
    const std::string audio_before = test::AudioMd5(audio);
    // A second name keeps the old file's blocks, so that what the new file
    // shares with them shows in its extents and in the free space.
    ASSERT_EQ(link(audio.c_str(), (*fs / "old").c_str()), 0);
    const std::int64_t free_before = fs->FreeBytes();

    const auto run = test::RunInkstamp({tags, audio});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(test::RunInkstamp({tags, reference}).exit_code, 0);

    const std::int64_t growth = test::FileSize(audio) - old_size;
    EXPECT_GT(growth, 900 * 1024) << "the cover did not go in";
    EXPECT_EQ(test::AudioMd5(audio), audio_before);
    // Every field and the picture, as mutagen reads them, are those of the
    // same tag saved into a short file of the same kind.
    const auto fields = test::MutagenLines(audio);
    EXPECT_EQ(fields, test::MutagenLines(reference));
    const std::string cover_sum = "sha256=" + test::Sha256(cover);
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(),
                            [&](const std::string& line) { return line.find(cover_sum) != std::string::npos; }));
    EXPECT_EQ(FfprobeTitle(audio), FfprobeTitle(reference));
    if (std::string(c.kind.name) == "flac") test::MustRun("flac -s -t " + test::Quote(audio));

    EXPECT_GE(test::SharedBytes(audio), old_size - kMiB) << "the audio was copied, not shared";
    EXPECT_LT(free_before - fs->FreeBytes(), growth + kMiB);
    EXPECT_LT(run.bytes_written, growth + kMiB);
}

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    for (const char* file_system : {"xfs", "btrfs"})
        for (const TKind& kind : kKinds) cases.push_back({file_system, kind});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LargeRewrite, testing::ValuesIn(Cases()), [](const auto& info) {
    return std::string(info.param.file_system) + "_" + info.param.kind.name;
});

// Where the kernel copies blocks (ext4), the file is laid out exactly as on
// any other disk that copies: no padding is added.
TEST(LargeRewrite, WhereBlocksAreCopiedTheFileIsTheSameAsBefore) {
    MOUNT_SCRATCH_OR_SKIP(fs, "ext4");
    test::TempDir dir;
    const std::string cover = Cover(dir);
    for (const TKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::string tags = TagsFile(dir, kind, cover);
        const std::string here = dir / ("song." + std::string(kind.extension));
        const std::string there = *fs / ("song." + std::string(kind.extension));
        test::MustRun(kind.make(here, false));
        test::CopyFile(here, there);
        ASSERT_EQ(test::RunInkstamp({tags, here}).exit_code, 0);
        ASSERT_EQ(test::RunInkstamp({tags, there}).exit_code, 0);
        EXPECT_EQ(test::Sha256(there), test::Sha256(here));
    }
}

}  // namespace
