// A rebuild that fails or is killed at any moment leaves the old file or the
// new one, byte for byte, and no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "Mp4Fixture.h"
#include "Platform/TemporaryFiles.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

// A moov-first file whose save must rebuild it (the cover does not fit).
struct TRebuildCase {
    // Must stay the first member: audio is initialised from it, and members are initialised in the
    // order of their declaration.
    test::TempDir dir;
    std::string audio = dir / "a.m4a";
    std::string tags;
    test::Bytes before;

    // With moov in front of the media, a list that outgrows its room cannot be extended in place.
    // The bytes are read last, when the fixture is complete, and before any run of inkstamp.
    TRebuildCase() {
        mp4test::MakeM4a(audio, "aac", "moov-first");
        test::MakeImage(dir / "cover.jpg", 320, 240, "-q:v 1");
        tags = test::WriteTagsFile(dir / "t.ini", "mp4", {{"Title", "Failing"}, {"Cover", dir / "cover.jpg"}});
        before = test::ReadFileBytes(audio);
    }
};

}  // namespace

TEST(Mp4Failure, ARebuildThatFailsLeavesTheOriginalAndNoTemporaryFile) {
    if (!test::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    const struct {
        const char* name;
        // -P limits a fault to calls on the temporary file, so that the program's other output is
        // still written; when=2 lets the first write to it pass and fails the second.
        const char* strace;
    } cases[] = {
        {"disk full writing the new moov", "-P {tmp} -e trace=write -e inject=write:error=ENOSPC:when=2"},
        {"disk full copying the media", "-P {tmp} -e trace=copy_file_range -e inject=copy_file_range:error=ENOSPC"},
        {"flush fails", "-e trace=fsync -e inject=fsync:error=EIO"},
        {"rename fails", "-e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:error=EIO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRebuildCase file;
        std::string options = c.strace;
        // The temporary path depends on the folder of this round, so it can be filled in only now.
        // Cases without the mark keep their options as they are.
        if (const auto at = options.find("{tmp}"); at != std::string::npos)
            options.replace(at, 5, test::Quote(Platform::TemporaryPathFor(file.audio)));
        int status = 0;
        // LeakSanitizer does not work under ptrace, so its check is off. The trace goes to
        // /dev/null, which keeps it out of the output, and strace exits with the status of the
        // program it ran.
        const std::string out =
            test::Shell("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null " + options + " " +
                            test::Quote(INKSTAMP_EXE) + " " + test::Quote(file.tags) + " " + test::Quote(file.audio),
                        &status);
        EXPECT_EQ(status, 4);
        EXPECT_NE(out.find("Error: Error code is 6"), std::string::npos) << out;
        EXPECT_EQ(test::ReadFileBytes(file.audio), file.before);
        EXPECT_FALSE(test::HasTemporaryFileBeside(file.audio));
    }
}

TEST(Mp4Failure, ARebuildKilledAtAnyMomentEndsWithTheOldFileOrTheNewOne) {
    TRebuildCase file;
    const std::string original = file.dir / "original.m4a";
    test::CopyFile(file.audio, original);
    const auto started = std::chrono::steady_clock::now();
    // One undisturbed run gives both the longest delay worth trying and the bytes that a finished
    // rebuild must have. The later comparisons need the save to give the same bytes each time.
    ASSERT_EQ(test::RunInkstamp({file.tags, file.audio}).exit_code, 0);
    const auto whole_run =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const test::Bytes rebuilt = test::ReadFileBytes(file.audio);

    std::mt19937 random(std::random_device{}());
    // From zero, so a kill may come before the program has even started, up to the length of the
    // whole run, when it may be done already.
    std::uniform_int_distribution<long> instant(0, whole_run.count());
    for (int i = 0; i < 12; ++i) {
        // Each round starts from the untagged file again, otherwise there would be nothing left to
        // rebuild.
        test::CopyFile(original, file.audio);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(INKSTAMP_EXE, INKSTAMP_EXE, file.tags.c_str(), file.audio.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit ends the child without running the exit
            // handlers or flushing the buffers it copied from the test process.
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(instant(random)));
        kill(pid, SIGKILL);
        int status = 0;
        // The file is read only after the child is gone. Until this call a child that has already
        // ended keeps its pid, so the kill cannot hit another process.
        waitpid(pid, &status, 0);
        const test::Bytes now = test::ReadFileBytes(file.audio);
        EXPECT_TRUE(now == file.before || now == rebuilt) << "round " << i;
        // The next run finishes the job and takes away what the killed one left.
        ASSERT_EQ(test::RunInkstamp({file.tags, file.audio}).exit_code, 0);
        // Holds from either state: the old file is rebuilt to the same bytes, and the new one is
        // left unchanged.
        EXPECT_EQ(test::ReadFileBytes(file.audio), rebuilt);
        EXPECT_FALSE(test::HasTemporaryFileBeside(file.audio));
    }
}
