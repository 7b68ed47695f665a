// MP4 rebuilds on file systems that share blocks between files: a cover
// that grows moov in front of the media moves the media by whole blocks, so
// that it is shared with the old file instead of copied, and every reader
// still sees the same audio, every item and the cover. Where the kernel
// copies, the file is laid out as everywhere else (4 KiB of free space
// behind the items).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "Mp4Fixture.h"
#include "Platform/Endian.h"
#include "Platform/FileStream.h"
#include "Platform/SharedBlocks.h"
#include "support/ScratchFileSystem.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

constexpr std::int64_t kMiB = 1 << 20;

const test::TagValues kValues = {
    {"Title", "Long Noise"}, {"Artist", "The Hiss"}, {"Album", "Static"}, {"Genre", "Noise"},
    {"Date", "2025"},        {"TrackNo", "2"},       {"TrackTotal", "9"}, {"Comment", "white, two minutes"},
};

// Two minutes of stereo ALAC noise (which does not compress: about 22 MB)
// in a fast-start file from ffmpeg, moov in front of mdat; "co64" turns its
// chunk-offset tables into 64-bit ones.
void MakeFastStartM4a(const std::string& path, const std::string& tables) {
    const std::string raw = tables == "co64" ? path + ".raw.m4a" : path;
    test::MustRun(
        "ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=d=120:c=white:a=0.5 -ac 2 -c:a alac "
        "-movflags +faststart " +
        test::Quote(raw));
    if (raw == path) return;
    test::MustRun("/usr/bin/python3 " + test::Quote(test::ToolPath("mp4_variant.py")) + " " + test::Quote(raw) + " " +
                  test::Quote(path) + " co64 && rm " + test::Quote(raw));
}

std::int64_t BlockSize(const std::string& path) {
    Platform::TFileStream file(path, Platform::FileOpenMode::Read);
    return Platform::FileBlockSize(file.Handle());
}

// The size of the atom right behind the item list (the free space a save
// leaves for later ones), or -1 when no free atom is there.
std::int64_t FreeBehindItems(const std::string& path) {
    const test::Bytes file = test::ReadFileBytes(path);
    const test::Bytes items = mp4test::ItemList(path);
    const auto media = file.begin() + mp4test::TopLevelOffset(path, "mdat");
    const auto at = std::search(file.begin(), media, items.begin(), items.end());
    if (at == media || media - at < static_cast<std::ptrdiff_t>(items.size() + 8)) return -1;
    const std::uint8_t* behind = &*at + items.size();
    if (!std::equal(behind + 4, behind + 8, "free")) return -1;
    return Platform::GetBE32(behind);
}

struct TSaved {
    std::int64_t shift = 0;          // how far mdat moved
    std::int64_t bytes_written = 0;  // by inkstamp, where the kernel counts them
};

// Tags the file with kValues and a cover through inkstamp; the decoded
// audio stays the same and mutagen reads every item and the cover's bytes.
TSaved TagWithCover(const std::string& audio, const std::string& work) {
    const std::string cover = work + "/cover.jpg";
    test::MakeImage(cover, 640, 480, "-q:v 2");
    test::TagValues values = kValues;
    values.push_back({"Cover", cover});
    const std::string tags = test::WriteTagsFile(work + "/t.ini", "mp4", values);
    const std::string md5 = test::AudioMd5(audio);
    const std::int64_t mdat_before = mp4test::TopLevelOffset(audio, "mdat");

    const auto run = test::RunInkstamp({tags, audio});
    EXPECT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());

    EXPECT_EQ(test::AudioMd5(audio), md5);
    const auto lines = mp4test::MutagenLines(audio);
    const std::set<std::string> expected = {
        "mp4\t\u00A9nam\tLong Noise",
        "mp4\t\u00A9ART\tThe Hiss",
        "mp4\t\u00A9alb\tStatic",
        "mp4\t\u00A9gen\tNoise",
        "mp4\t\u00A9day\t2025",
        "mp4\ttrkn\t(2, 9)",
        "mp4\t\u00A9cmt\twhite, two minutes",
        "mp4\tcovr\tformat=13 size=" + std::to_string(test::FileSize(cover)) + " sha256=" + test::Sha256(cover)};
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    return {mp4test::TopLevelOffset(audio, "mdat") - mdat_before, run.bytes_written};
}

class Mp4OnSharingFileSystem : public testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(Mp4OnSharingFileSystem, CoverThatGrowsMoovLeavesTheMediaShared) {
    const auto [kind, tables] = GetParam();
    MOUNT_SCRATCH_OR_SKIP(fs, kind);
    test::TempDir work;
    const std::string audio = *fs / "song.m4a";
    MakeFastStartM4a(audio, tables);
    // A second name keeps the old blocks, so that sharing shows in the
    // extents and in the free space.
    ASSERT_EQ(link(audio.c_str(), (*fs / "old.m4a").c_str()), 0);
    const std::int64_t block = BlockSize(audio);
    const std::int64_t free_before = fs->FreeBytes();

    const TSaved saved = TagWithCover(audio, work.Path());

    const std::int64_t media = test::FileSize(audio) - mp4test::TopLevelOffset(audio, "mdat");
    ASSERT_GT(media, 20 * kMiB);
    EXPECT_GT(saved.shift, 0);
    EXPECT_EQ(saved.shift % block, 0) << "moved by " << saved.shift << " in blocks of " << block;
    // Less than a block more than the 4 KiB a rebuild leaves.
    const std::int64_t free_behind = FreeBehindItems(audio);
    EXPECT_GE(free_behind, 4096);
    EXPECT_LT(free_behind, 4096 + block);
    EXPECT_GE(test::SharedBytes(audio), media - 2 * block);
    EXPECT_LT(free_before - fs->FreeBytes(), 2 * kMiB) << "the media was copied";
    if (saved.bytes_written > 0) EXPECT_LT(saved.bytes_written, 2 * kMiB);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Mp4OnSharingFileSystem,
                         testing::Combine(testing::Values("xfs", "btrfs"), testing::Values("stco", "co64")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

// Where the kernel copies blocks, the rebuild leaves exactly 4 KiB of free
// space behind the items, however the media then lies in its blocks.
TEST(Mp4OnCopyingFileSystem, RebuildKeepsItsUsualFreeSpace) {
    MOUNT_SCRATCH_OR_SKIP(fs, "ext4");
    test::TempDir work;
    const std::string audio = *fs / "song.m4a";
    MakeFastStartM4a(audio, "stco");
    const TSaved saved = TagWithCover(audio, work.Path());
    EXPECT_EQ(FreeBehindItems(audio), 4096);
    EXPECT_NE(saved.shift % BlockSize(audio), 0) << "this fixture's shift is whole blocks by chance";
}

}  // namespace
