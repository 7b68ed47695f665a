// A rewrite by the Windows inkstamp, killed at any moment (SIGKILL to its
// Wine process), leaves the old file or the new one, byte for byte, and the
// next run leaves no temporary file of ours behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "WineSession.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts the Windows inkstamp on the two files, kills it after delay
// (unless it ended before), and reaps it. With after_temporary_file, the
// delay counts from the moment the rewrite's temporary file appears, so that
// the kill falls inside the rewrite and not in Wine's start.
void RunAndKillAfter(const std::string& tags, const std::string& audio, std::chrono::microseconds delay,
                     bool after_temporary_file) {
    const std::string exe = wintest::WindowsBuildFile("inkstamp.exe");
    const std::string tags_arg = wintest::WindowsPath(tags), audio_arg = wintest::WindowsPath(audio);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        // /usr/bin/wine ends in an exec: the process killed is the program's.
        execl("/usr/bin/wine", "wine", exe.c_str(), tags_arg.c_str(), audio_arg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (after_temporary_file && !test::HasTemporaryFileBeside(audio) && waitpid(pid, nullptr, WNOHANG) == 0 &&
           Clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The run after a kill. Now and then Wine fails to start a program right
// after one of its processes was killed early in its own start: the run
// then ends with code 1 and prints nothing at all, not even the banner that
// inkstamp prints first. Such a run is started again (a few times at most);
// any run of inkstamp itself counts as it is.
test::RunResult RunOnceWineStarts(const std::vector<std::string>& args) {
    test::RunResult run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        run = wintest::RunWindowsInkstamp(args);
        if (run.exit_code == 0 || !run.lines.empty() || !run.err.empty()) break;
        std::cout << "Wine did not start the program (exit code " << run.exit_code << "); starting it again\n";
    }
    return run;
}

struct TKind {
    const char* type;
    const char* extension;
    const char* ffmpeg_options;
};
void PrintTo(const TKind& kind, std::ostream* os) { *os << kind.type << " in a " << kind.extension << " file"; }

class KilledRewrite : public ::testing::TestWithParam<TKind> {};

TEST_P(KilledRewrite, EndsWithTheOldFileOrTheNewOne) {
    constexpr std::int64_t kAudioBytes = 64ll << 20;
    const TKind kind = GetParam();
    test::TempDir dir;
    const std::string original = dir / (std::string("original") + kind.extension);
    test::MakeAudio(original, kind.ffmpeg_options);
    // The writers do not decode the audio: a hole makes the file large.
    ASSERT_EQ(truncate(original.c_str(), test::FileSize(original) + kAudioBytes), 0);
    test::MakeImage(dir / "cover.jpg", 800, 600, "-q:v 1");
    test::WriteTagsFile(dir / "t.ini", kind.type,
                        {{"Title", "Killed"}, {"Cover", wintest::WindowsPath(dir / "cover.jpg")}});
    const std::string tags = dir / "t.ini";

    const std::string old_sha = test::Sha256(original);
    const std::string audio = dir / (std::string("song") + kind.extension);
    test::CopyFile(original, audio);
    const auto started = Clock::now();
    const auto whole = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
    ASSERT_EQ(whole.exit_code, 0) << (whole.lines.empty() ? whole.err : whole.lines.back());
    const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    const std::string new_sha = test::Sha256(audio);
    ASSERT_NE(new_sha, old_sha);

    std::random_device seed_source;
    const unsigned seed = seed_source();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> instant(0, whole_run.count());
    int old_seen = 0, new_seen = 0, leftovers_seen = 0;
    for (int i = 0; i < 10; ++i) {
        // Every other kill counts from the temporary file's start, within the
        // first half of a whole run's time.
        const bool after_temporary_file = i % 2 == 1;
        const auto delay = std::chrono::microseconds(instant(random) / (after_temporary_file ? 2 : 1));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(delay.count()) + " us" +
                     (after_temporary_file ? " from the temporary file's start" : ""));
        test::CopyFile(original, audio);
        RunAndKillAfter(tags, audio, delay, after_temporary_file);
        const std::string sha = test::Sha256(audio);
        EXPECT_TRUE(sha == old_sha || sha == new_sha);
        (sha == old_sha ? old_seen : new_seen) += 1;
        leftovers_seen += test::HasTemporaryFileBeside(audio);

        const auto next = RunOnceWineStarts({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
        ASSERT_EQ(next.exit_code, 0) << (next.lines.empty() ? next.err : next.lines.back());
        EXPECT_EQ(test::Sha256(audio), new_sha);
        EXPECT_FALSE(test::HasTemporaryFileBeside(audio));
    }
    // Not a requirement, but a sign that the kills fell inside the save.
    std::cout << "kills that left the old file: " << old_seen << ", the new one: " << new_seen
              << "; a temporary file: " << leftovers_seen << "\n";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledRewrite,
                         ::testing::Values(TKind{"id3v2", ".mp3", "-c:a libmp3lame"},
                                           TKind{"flac", ".oga", "-c:a flac -f ogg"}),
                         [](const auto& info) { return std::string(info.param.type) + "_" + (info.param.extension + 1); });

}  // namespace
