// The cover that inkstamp writes is the one lumafetch extracts, byte for
// byte, for every tag kind whose covers MediaInfo reports. A kind that this
// build of inkstamp cannot write yet is skipped.
#include <gtest/gtest.h>

#include "LumafetchFixtures.h"
#include "support/TagsFileWriter.h"

namespace {

struct TKindCase {
    std::string type;          // tags-file type
    std::string audio;         // file name of the audio made by ffmpeg
    std::string audio_options; // ffmpeg output options
    std::string name = "";     // the case's name when not the type's
};
std::string CaseName(const TKindCase& c) { return c.name.empty() ? c.type : c.name; }
void PrintTo(const TKindCase& c, std::ostream* os) { *os << CaseName(c); }

class InkstampCover : public lumatest::LumafetchSuite, public ::testing::WithParamInterface<TKindCase> {
protected:
    static void SetUpTestSuite() {
        MakeSuiteFolder();
        test::MakeImage(Path("cover.jpg"), 64, 48);
        test::MakeImage(Path("cover.png"), 40, 30);
    }
};

TEST_P(InkstampCover, ExtractedCoverIsTheOneWritten) {
    const TKindCase& c = GetParam();
    for (const std::string kind : {"jpg", "png"}) {
        SCOPED_TRACE(kind);
        const std::string audio = out_ / (kind + "-" + c.audio);
        test::MakeAudio(audio, c.audio_options);
        const std::string tags =
            test::WriteTagsFile(out_ / (kind + ".ini"), c.type, {{"Title", "Cover test"}, {"Cover", Path("cover." + kind)}});
        const auto written = test::RunInkstamp({tags, audio});
        if (written.exit_code == 5) GTEST_SKIP() << c.type << " tags cannot be written by this build yet";
        ASSERT_EQ(written.exit_code, 0) << written.lines.back();

        const auto run = lumatest::RunLumafetch({"x", audio, out_ / ("cover-" + kind)});
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "Saving image file as cover-" + kind + "." + kind + ".");
        EXPECT_EQ(test::ReadFileBytes(out_ / ("cover-" + kind + "." + kind)), test::ReadFileBytes(Path("cover." + kind)));
        EXPECT_EQ(lumatest::RunLumafetch({"x", audio}).lines.back(), kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, InkstampCover,
                         ::testing::Values(TKindCase{"id3v2", "a.mp3", "-c:a libmp3lame"},
                                           TKindCase{"flac", "a.flac", "-c:a flac"},
                                           TKindCase{"mp4", "a.m4a", "-c:a aac"},
                                           TKindCase{"alac", "a.m4a", "-c:a alac", "alac"},
                                           TKindCase{"ogg", "a.opus", "-c:a libopus"},
                                           TKindCase{"ogg", "a.ogg", "-c:a libvorbis", "ogg_vorbis"},
                                           TKindCase{"id3v2", "a.wav", "-c:a pcm_s16le", "id3v2_wav"},
                                           TKindCase{"id3v2", "a.aiff", "-c:a pcm_s16be", "id3v2_aiff"}),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
