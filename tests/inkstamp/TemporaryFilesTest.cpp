// Every kind whose save can rewrite the whole file: what the user keeps
// beside the audio file under any name a temporary file has had survives,
// leftovers of our killed runs go, and one that a running save holds stays.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

struct Kind {
    const char* type;
    const char* sample;
    const char* audio;
    const char* made_by_ffmpeg = nullptr;  // output options, in place of a sample
};

class RewritingKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(RewritingKinds, FilesBesideTheTargetAreKeptAndLeftoversOfOursGo) {
    const Kind kind = GetParam();
    test::TempDir dir;
    const std::string audio = dir / kind.audio;
    if (kind.made_by_ffmpeg) test::MakeAudio(audio, kind.made_by_ffmpeg);
    else test::CopyFile(test::SamplePath(kind.sample), audio);
    // A cover larger than any padding of the samples: the file is rewritten.
    test::MakeImage(dir / "cover.jpg", 800, 600, "-q:v 1");
    test::WriteTagsFile(dir / "t.ini", kind.type, {{"Title", "T"}, {"Cover", dir / "cover.jpg"}});
    const std::string stem = audio.substr(0, audio.rfind('.'));
    const std::string users[] = {audio + "~",           audio + ".tmp",         stem + ".tmp",
                                 stem + ".rest",        stem + ".moovAtomRest", stem + ".udtaAtomRest",
                                 stem + ".metaAtomRest"};
    for (const auto& path : users) test::WriteFileText(path, "the user's " + path);
    const std::string leftover = Platform::TemporaryPathFor(audio);
    const std::string held = audio + ".inkstamp-Held01.tmp";
    test::WriteFileText(leftover, "left by a killed run");
    test::WriteFileText(held, "a save that still runs");
    const int held_fd = open(held.c_str(), O_RDONLY);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(flock(held_fd, LOCK_EX | LOCK_NB), 0);
    const unsigned long inode = test::Inode(audio);

    const auto run = test::RunInkstamp({dir / "t.ini", audio});
    close(held_fd);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_NE(test::Inode(audio), inode) << "the file was not rewritten";
    for (const auto& path : users) {
        const auto bytes = test::ReadFileBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the user's " + path);
    }
    EXPECT_FALSE(Platform::FileExists(leftover));
    EXPECT_TRUE(Platform::FileExists(held));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RewritingKinds,
                         ::testing::Values(Kind{"id3v2", "sample.mp3", "song.mp3"},
                                           Kind{"flac", "sample.flac", "song.flac"},
                                           // Its ID3 chunk lies in front of the audio and must grow.
                                           Kind{"id3v2", "sample.wav", "song.wav"},
                                           Kind{"wma", "sample.wma", "song.wma"},
                                           Kind{"flac", nullptr, "song.oga", "-c:a flac -f ogg"}),
                         [](const auto& info) {
                             const std::string audio = info.param.audio;
                             return std::string(info.param.type) + "_" + audio.substr(audio.rfind('.') + 1);
                         });

}  // namespace
