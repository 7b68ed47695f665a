// A run that loses the lock race to another run of ours (which holds the
// audio file while this one reads it) reports its library's "in use" code
// and leaves the file as it was.
#include <gtest/gtest.h>

#include "Platform/FileStream.h"
#include "support/InUseCodes.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

TEST(LockRace, AFileHeldByAnotherRunIsInUse) {
    for (const test::TInUseCase& c : test::kInUseCases) {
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
