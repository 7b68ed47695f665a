// A save must not hold the audio in memory: the peak memory of a run that
// rewrites a large file stays close to that of a run on a small file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// Runs inkstamp with a cover on a copy of sample, grown to extra bytes more
// by a hole at its end (the writers do not decode the audio), and returns
// the peak memory in KB.
long PeakMemoryOfSave(const std::string& type, const std::string& sample, std::int64_t extra) {
    test::TempDir dir;
    const std::string audio = dir / ("a." + sample.substr(sample.rfind('.') + 1));
    test::CopyFile(test::SamplePath(sample), audio);
    if (extra > 0) EXPECT_EQ(truncate(audio.c_str(), test::FileSize(audio) + extra), 0);
    // A cover larger than any padding the samples have, so the file is rewritten.
    test::MakeImage(dir / "cover.jpg", 800, 600, "-q:v 1");
    struct stat before {};
    stat(audio.c_str(), &before);
    test::WriteTagsFile(dir / "t.ini", type, {{"Title", "Big"}, {"Cover", dir / "cover.jpg"}});
    const auto r = test::RunInkstamp({dir / "t.ini", audio});
    EXPECT_EQ(r.exit_code, 0) << type;
    EXPECT_EQ(r.lines.back(), "Saved to file: " + audio) << type;
    struct stat after {};
    stat(audio.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino) << type << " was not rewritten";
    return r.max_rss_kb;
}

}  // namespace

TEST(Streaming, RewritingALargeFileNeedsNoMoreMemoryThanASmallOne) {
    constexpr std::int64_t kLarge = 512ll << 20;
    for (const auto& [type, sample] :
         {std::pair<std::string, std::string>{"id3v2", "sample.mp3"}, {"flac", "sample.flac"}}) {
        const long small = PeakMemoryOfSave(type, sample, 0);
        const long large = PeakMemoryOfSave(type, sample, kLarge);
        EXPECT_LT(large, small + 32 * 1024)
            << type << ": " << small << " KB for a small file, " << large << " KB for +512 MB";
    }
}
