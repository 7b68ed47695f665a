// A save killed at any moment leaves the old file or the new one, byte for
// byte, and the next run leaves no temporary file of ours behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/ScratchFileSystem.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts inkstamp on the two files, kills it after delay (unless it ended
// before), and reaps it.
void RunAndKillAfter(const std::string& tags, const std::string& audio, std::chrono::microseconds delay) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execl(INKSTAMP_EXE, INKSTAMP_EXE, tags.c_str(), audio.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

struct Kind {
    const char* type;
    const char* sample;
    const char* extension;
    const char* made_by_ffmpeg = nullptr;  // output options, in place of a sample
    const char* file_system = nullptr;     // a scratch file system for the audio (ScratchFileSystem.h)
};

// Readable names for the test listing.
void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.type << " in a " << kind.extension << " file" << (kind.file_system ? " on " : "")
        << (kind.file_system ? kind.file_system : "");
}

class KilledSave : public ::testing::TestWithParam<Kind> {};

TEST_P(KilledSave, EndsWithTheOldFileOrTheNewOne) {
    constexpr std::int64_t kAudioBytes = 128ll << 20;
    const Kind kind = GetParam();
    test::TempDir dir;
    std::unique_ptr<test::TScratchFileSystem> fs;
    if (kind.file_system) {
        std::string why_not;
        fs = test::TScratchFileSystem::Mount(kind.file_system, why_not);
        if (!fs) GTEST_SKIP() << "no " << kind.file_system << " file system here: " << why_not;
    }
    const std::string original = dir / (std::string("original") + kind.extension);
    if (kind.made_by_ffmpeg) test::MakeAudio(original, kind.made_by_ffmpeg);
    else test::CopyFile(test::SamplePath(kind.sample), original);
    // The writers do not decode the audio: a hole makes the file large.
    ASSERT_EQ(truncate(original.c_str(), test::FileSize(original) + kAudioBytes), 0);
    test::MakeImage(dir / "cover.jpg", 800, 600, "-q:v 1");
    test::WriteTagsFile(dir / "t.ini", kind.type, {{"Title", "Killed"}, {"Cover", dir / "cover.jpg"}});

    const std::string old_sha = test::Sha256(original);
    const std::string audio = (fs ? fs->Root() : dir.Path()) + "/song" + kind.extension;
    test::CopyFile(original, audio);
    const auto started = Clock::now();
    ASSERT_EQ(test::RunInkstamp({dir / "t.ini", audio}).exit_code, 0);
    const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    const std::string new_sha = test::Sha256(audio);
    ASSERT_NE(new_sha, old_sha);

    std::random_device seed_source;
    const unsigned seed = seed_source();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> instant(0, whole_run.count());
    int old_seen = 0, new_seen = 0;
    for (int i = 0; i < 20; ++i) {
        const auto delay = std::chrono::microseconds(instant(random));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(delay.count()) + " us");
        test::CopyFile(original, audio);
        RunAndKillAfter(dir / "t.ini", audio, delay);
        const std::string sha = test::Sha256(audio);
        EXPECT_TRUE(sha == old_sha || sha == new_sha);
        (sha == old_sha ? old_seen : new_seen) += 1;

        ASSERT_EQ(test::RunInkstamp({dir / "t.ini", audio}).exit_code, 0);
        EXPECT_EQ(test::Sha256(audio), new_sha);
        EXPECT_FALSE(test::HasTemporaryFileBeside(audio));
    }
    // Not a requirement, but a sign that the kills fell inside the save.
    std::cout << "kills that left the old file: " << old_seen << ", the new one: " << new_seen << "\n";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledSave,
                         ::testing::Values(Kind{"id3v2", "sample.mp3", ".mp3"},
                                           Kind{"flac", nullptr, ".oga", "-c:a flac -f ogg"},
                                           // Where the audio's blocks are shared, not copied.
                                           Kind{"id3v2", "sample.mp3", ".mp3", nullptr, "xfs"},
                                           Kind{"flac", "sample.flac", ".flac", nullptr, "btrfs"}),
                         [](const auto& info) {
                             const char* where = info.param.file_system ? info.param.file_system : "";
                             return std::string(info.param.type) + "_" + (info.param.extension + 1) +
                                    (*where ? std::string("_on_") + where : "");
                         });

}  // namespace
