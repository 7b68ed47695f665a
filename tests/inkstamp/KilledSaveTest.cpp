// A save by inkstamp killed at any moment leaves the old file or the new one,
// byte for byte, and the next run leaves no temporary file of ours behind
// (the body is support/KilledSaves.cpp, which tests/Windows runs under Wine).
#include <gtest/gtest.h>

#include "support/KilledSaves.h"
#include "support/ScratchFileSystem.h"
#include "support/TestSupport.h"

namespace {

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
    const test::TKilledSaveProgram inkstamp{
        {INKSTAMP_EXE}, [](const std::string& path) { return path; }, test::RunInkstamp};
    test::ExpectKilledSavesEndWhole(inkstamp, kind.type, original,
                                    (fs ? fs->Root() : dir.Path()) + "/song" + kind.extension, 128ll << 20);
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
