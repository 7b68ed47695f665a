/*
 * Runs one save to its end to learn the new file's hash and the time it takes, then kills further
 * saves at random moments within that time. Every round starts from a fresh copy of the original,
 * and the killed save must leave either the old or the new hash. A whole run on what was left must
 * then give the new file and leave no temporary file beside it.
 */
#include "support/KilledSaves.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <thread>

#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts the program on the two files, kills it after delay (unless it ended
// before; counted from the temporary file's start with after_temporary_file),
// and reaps it.
void RunAndKillAfter(const TKilledSaveProgram& program, const std::string& tags, const std::string& audio,
                     std::chrono::microseconds delay, bool after_temporary_file) {
    std::vector<std::string> args = program.command;
    args.push_back(program.path_arg(tags));
    args.push_back(program.path_arg(audio));
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until execv has used
    // them. The null pointer added below ends the list, as execv requires.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set in the child alone, so the test process keeps its own environment.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        // /usr/bin/wine ends in an exec: the process killed is the program's.
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers
        // inherited from the test process.
        _exit(127);
    }
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    // Waits for the temporary file, but stops when the child has ended or 20 seconds have passed.
    // waitpid with WNOHANG returns 0 while the child is still running.
    while (after_temporary_file && !HasTemporaryFileBeside(audio) && waitpid(pid, nullptr, WNOHANG) == 0 &&
           Clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    // Waits until the process is really gone, so that it cannot change the audio file while the
    // caller hashes it.
    waitpid(pid, &status, 0);
}

std::string LastLine(const RunResult& run) { return run.lines.empty() ? run.err : run.lines.back(); }

}  // namespace

void ExpectKilledSavesEndWhole(const TKilledSaveProgram& program, const std::string& type, const std::string& original,
                               const std::string& audio, std::int64_t audio_bytes) {
    const std::string folder = original.substr(0, original.rfind('/'));
    // The writers do not decode the audio: a hole makes the file large.
    ASSERT_EQ(truncate(original.c_str(), FileSize(original) + audio_bytes), 0);
    const std::string cover = folder + "/cover.jpg", tags = folder + "/t.ini";
    MakeImage(cover, 800, 600, "-q:v 1");
    WriteTagsFile(tags, type, {{"Title", "Killed"}, {"Cover", program.path_arg(cover)}});
    const std::vector<std::string> args = {program.path_arg(tags), program.path_arg(audio)};

    const std::string old_sha = Sha256(original);
    CopyFile(original, audio);
    // The clock starts after the copy, so that just the save is measured.
    const auto started = Clock::now();
    const auto whole = program.run(args);
    ASSERT_EQ(whole.exit_code, 0) << LastLine(whole);
    const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    const std::string new_sha = Sha256(audio);
    // With equal hashes the rounds below could not tell a finished save from one that changed
    // nothing.
    ASSERT_NE(new_sha, old_sha);

    std::random_device seed_source;
    const unsigned seed = seed_source();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> instant(0, whole_run.count());
    int old_seen = 0, new_seen = 0, leftovers_seen = 0;
    for (int i = 0; i < program.kills; ++i) {
        const bool after_temporary_file = program.every_other_from_temporary_file && i % 2 == 1;
        // Halved when counted from the temporary file: if a whole run takes 80000 us, such a kill
        // comes at most 40000 us after the file was seen.
        const auto delay = std::chrono::microseconds(instant(random) / (after_temporary_file ? 2 : 1));
        // The seed in the trace lets the same delays be drawn again after a failure, though the
        // scheduling of the processes still varies.
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(delay.count()) + " us" +
                     (after_temporary_file ? " from the temporary file's start" : ""));
        CopyFile(original, audio);
        RunAndKillAfter(program, tags, audio, delay, after_temporary_file);
        const std::string sha = Sha256(audio);
        EXPECT_TRUE(sha == old_sha || sha == new_sha);
        (sha == old_sha ? old_seen : new_seen) += 1;
        leftovers_seen += HasTemporaryFileBeside(audio);

        // This run may start from the old file or from an already saved one, and the result must
        // be the same bytes in both cases.
        const auto next = program.run(args);
        ASSERT_EQ(next.exit_code, 0) << LastLine(next);
        EXPECT_EQ(Sha256(audio), new_sha);
        EXPECT_FALSE(HasTemporaryFileBeside(audio));
    }
    // Not a requirement, but a sign that the kills fell inside the save.
    std::cout << "kills that left the old file: " << old_seen << ", the new one: " << new_seen
              << "; a temporary file: " << leftovers_seen << "\n";
}

}  // namespace test
