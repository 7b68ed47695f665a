// A rewrite by the Windows inkstamp, killed at any moment (SIGKILL to its
// Wine process), leaves the old file or the new one, byte for byte, and the
// next run leaves no temporary file of ours behind (the body is
// support/KilledSaves.cpp, which tests/inkstamp runs natively).
#include <gtest/gtest.h>

#include <iostream>

#include "WineSession.h"
#include "support/KilledSaves.h"
#include "support/TestSupport.h"

namespace {

struct TKind {
    const char* type;
    const char* extension;
    const char* ffmpeg_options;
};
void PrintTo(const TKind& kind, std::ostream* os) { *os << kind.type << " in a " << kind.extension << " file"; }

class KilledRewrite : public ::testing::TestWithParam<TKind> {};

TEST_P(KilledRewrite, EndsWithTheOldFileOrTheNewOne) {
    const TKind kind = GetParam();
    test::TempDir dir;
    const std::string original = dir / (std::string("original") + kind.extension);
    test::MakeAudio(original, kind.ffmpeg_options);
    const test::TKilledSaveProgram inkstamp{{"/usr/bin/wine", wintest::WindowsBuildFile("inkstamp.exe")},
                                            wintest::WindowsPath,
                                            wintest::RunWindowsInkstamp,
                                            /*kills=*/10,
                                            /*every_other_from_temporary_file=*/true};
    test::ExpectKilledSavesEndWhole(inkstamp, kind.type, original, dir / (std::string("song") + kind.extension),
                                    64ll << 20);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledRewrite,
                         ::testing::Values(TKind{"id3v2", ".mp3", "-c:a libmp3lame"},
                                           TKind{"flac", ".oga", "-c:a flac -f ogg"}),
                         [](const auto& info) {
                             return std::string(info.param.type) + "_" + (info.param.extension + 1);
                         });

}  // namespace
