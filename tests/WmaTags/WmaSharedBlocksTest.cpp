// WMA rewrites on file systems that share blocks between files: the padding
// that ends the new header grows by less than a block, so that the data
// object moves by whole blocks and is shared with the old file instead of
// copied; readers still see every attribute, the picture and the same
// audio. Where the kernel copies, the file is the same as anywhere else.
#include <gtest/gtest.h>
#include <unistd.h>

#include "AsfFixtures.h"
#include "Platform/FileStream.h"
#include "Platform/SharedBlocks.h"
#include "WmaTags/AsfSavePlan.h"
#include "support/ScratchFileSystem.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

constexpr std::int64_t kMiB = 1 << 20;

// Two minutes of noise at 320 kbit/s: about 9 MB of data behind the header.
void MakeLongWma(const std::string& path) {
    test::MustRun(
        "ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=d=120:c=white:a=0.5 -ac 2 -c:a wmav2 "
        "-b:a 320k -f asf " +
        test::Quote(path));
}

// The size of the padding object of the file's header (0: none).
std::int64_t PaddingSize(const std::string& path) {
    const test::Bytes file = test::ReadFileBytes(path);
    const auto header = WmaTags::ParseHeader(std::span(file).first(asftest::HeaderSize(path)));
    for (const WmaTags::TAsfObject& child : header.Children)
        if (child.Is(WmaTags::AsfId::Padding)) return static_cast<std::int64_t>(child.Bytes.size());
    return 0;
}

// Tags the file through inkstamp with a few attributes and a cover; the
// audio decodes the same and mutagen and ffprobe read the new attributes.
// Returns how far the data object moved.
std::int64_t TagWithCover(const std::string& audio, const std::string& work) {
    const std::string cover = work + "/cover.jpg";
    test::MakeImage(cover, 320, 240, "-q:v 2");
    const std::string tags = test::WriteTagsFile(
        work + "/t.ini", "wma",
        {{"Title", "Long Noise"}, {"Artist", "The Hiss"}, {"Album", "Static"}, {"Genre", "Noise"}, {"Cover", cover}});
    const std::string md5 = test::AudioMd5(audio);
    const auto header_before = static_cast<std::int64_t>(asftest::HeaderSize(audio));

    const auto run = test::RunInkstamp({tags, audio});
    EXPECT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());

    EXPECT_EQ(test::AudioMd5(audio), md5);
    EXPECT_EQ(asftest::FilePropertiesSize(audio), static_cast<std::uint64_t>(test::FileSize(audio)));
    const auto lines = asftest::MutagenLines(audio);
    for (const std::string& line : {std::string("asf\tTitle\tLong Noise"), std::string("asf\tAuthor\tThe Hiss"),
                                    std::string("asf\tWM/AlbumTitle\tStatic"), std::string("asf\tWM/Genre\tNoise"),
                                    "asf\tWM/Picture\ttype=3 mime=image/jpeg desc=Cover size=" +
                                        std::to_string(test::FileSize(cover)) + " sha256=" + test::Sha256(cover)})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    const std::string probe = test::Shell(
        "ffprobe -v error -show_entries format_tags:stream_disposition=attached_pic -of flat " + test::Quote(audio));
    for (const char* tag : {"title=\"Long Noise\"", "artist=\"The Hiss\"", "album=\"Static\"", "attached_pic=1"})
        EXPECT_NE(probe.find(tag), std::string::npos) << tag << "\n" << probe;
    return static_cast<std::int64_t>(asftest::HeaderSize(audio)) - header_before;
}

TEST(WmaOnSharingFileSystem, RewritePadsToWholeBlocksAndSharesTheData) {
    MOUNT_SCRATCH_OR_SKIP(fs, "xfs");
    test::TempDir work;
    const std::string audio = *fs / "song.wma";
    MakeLongWma(audio);
    // A second name keeps the old blocks, so that sharing shows.
    ASSERT_EQ(link(audio.c_str(), (*fs / "old.wma").c_str()), 0);
    const std::int64_t block = [&] {
        Platform::TFileStream file(audio, Platform::FileOpenMode::Read);  // closed before the save
        return Platform::FileBlockSize(file.Handle());
    }();
    const std::int64_t free_before = fs->FreeBytes();

    const std::int64_t shift = TagWithCover(audio, work.Path());

    EXPECT_GT(shift, 0);
    EXPECT_EQ(shift % block, 0) << "moved by " << shift << " in blocks of " << block;
    const std::int64_t padding = PaddingSize(audio);
    EXPECT_GE(padding, WmaTags::kRewritePadding);
    EXPECT_LT(padding, WmaTags::kRewritePadding + block);
    const std::int64_t data = test::FileSize(audio) - static_cast<std::int64_t>(asftest::HeaderSize(audio));
    ASSERT_GT(data, 8 * kMiB);
    EXPECT_GE(test::SharedBytes(audio), data - 2 * block);
    EXPECT_LT(free_before - fs->FreeBytes(), 2 * kMiB) << "the data was copied";
}

// Where the kernel copies, a rewrite writes the same bytes as in any other
// folder: the usual padding and nothing more.
TEST(WmaOnCopyingFileSystem, RewriteIsTheSameAsInAnyFolder) {
    MOUNT_SCRATCH_OR_SKIP(fs, "ext4");
    test::TempDir work;
    const std::string audio = *fs / "song.wma", elsewhere = work / "song.wma";
    MakeLongWma(audio);
    test::CopyFile(audio, elsewhere);

    TagWithCover(audio, work.Path());
    TagWithCover(elsewhere, work.Path());

    EXPECT_EQ(PaddingSize(audio), WmaTags::kRewritePadding);
    EXPECT_TRUE(test::ReadFileBytes(audio) == test::ReadFileBytes(elsewhere));
}

}  // namespace
