// FLAC and Ogg saves make a read-only file writable for their owner first;
// a save that then fails or is refused sets the mode back, so the file is
// left exactly as it was, read-only included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

struct Kind {
    const char* type;
    const char* sample;
    const char* extension;
};

const Kind kKinds[] = {
    {"flac", "sample.flac", ".flac"},
    {"ogg", "sample.opus", ".opus"},
    {"ogg", "sample.ogg", ".ogg"},
};

TEST(ReadOnlyFile, KeepsItsModeWhenTheSaveFails) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.sample);
        test::TempDir dir;
        // No temporary name fits beside this one, and the cover makes the
        // save a rewrite: the save fails after the reset.
        const std::string audio = dir / test::LongestNameWithoutRoomForATemporaryName(kind.extension);
        test::CopyFile(test::SamplePath(kind.sample), audio);
        test::MakeImage(dir / "cover.jpg", 640, 480, "-q:v 1");
        const std::string tags =
            test::WriteTagsFile(dir / "tags.ini", kind.type, {{"Title", "Refused"}, {"Cover", dir / "cover.jpg"}});
        ASSERT_EQ(chmod(audio.c_str(), 0444), 0);
        const std::vector<std::uint8_t> before = test::ReadFileBytes(audio);

        const test::RunResult run = test::RunInkstamp({tags, audio});
        EXPECT_EQ(run.exit_code, 4);
        EXPECT_EQ(test::PermissionBits(audio), 0444u);
        EXPECT_TRUE(test::ReadFileBytes(audio) == before);
    }
}

TEST(ReadOnlyFile, IsWritableForItsOwnerAfterASave) {
    for (const Kind& kind : kKinds) {
        for (const bool cover : {false, true}) {
            SCOPED_TRACE(std::string(kind.sample) + (cover ? ", with a cover" : ", title only"));
            test::TempDir dir;
            const std::string audio = dir / (std::string("song") + kind.extension);
            test::CopyFile(test::SamplePath(kind.sample), audio);
            test::TagValues values{{"Title", "Saved"}};
            if (cover) {
                test::MakeImage(dir / "cover.jpg", 640, 480, "-q:v 1");
                values.push_back({"Cover", dir / "cover.jpg"});
            }
            const std::string tags = test::WriteTagsFile(dir / "tags.ini", kind.type, values);
            ASSERT_EQ(chmod(audio.c_str(), 0444), 0);
            EXPECT_EQ(test::RunInkstamp({tags, audio}).exit_code, 0);
            EXPECT_EQ(test::PermissionBits(audio), 0644u);
        }
    }
}

}  // namespace
