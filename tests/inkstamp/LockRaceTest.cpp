// A run that loses the lock race to another run of ours (which holds the
// audio file while this one reads it) reports its library's "in use" code
// and leaves the file as it was.
#include <gtest/gtest.h>

#include "Platform/FileStream.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

TEST(LockRace, AFileHeldByAnotherRunIsInUse) {
    const struct {
        const char* type;
        const char* sample;
        int code;  // the line before exit code 4
    } cases[] = {
        // APEv2 has no "in use" code: its branch loads the old tag first, which cannot open the file.
        {"apev2", "sample.mp3", 4}, {"id3v2", "sample.mp3", 10}, {"id3v2", "sample.wav", 10},
        {"mp4", "sample.m4a", 9},       {"ogg", "sample.opus", 10},  {"ogg", "sample.ogg", 10},
        {"wma", "sample.wma", 9},       {"flac", "sample.flac", 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.sample);
        test::TempDir dir;
        const std::string audio = dir / c.sample;
        test::CopyFile(test::SamplePath(c.sample), audio);
        const std::string tags = test::WriteTagsFile(dir / "t.ini", c.type, {{"Title", "Held"}});
        const auto before = test::ReadFileBytes(audio);
        test::RunResult run;
        {
            // The other run, in the middle of its rewrite.
            Platform::TFileStream other(audio, Platform::FileOpenMode::Exclusive);
            run = test::RunInkstamp({tags, audio});
        }
        EXPECT_EQ(run.exit_code, 4);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "Error: Error code is " + std::to_string(c.code));
        EXPECT_EQ(test::ReadFileBytes(audio), before);
    }
}
