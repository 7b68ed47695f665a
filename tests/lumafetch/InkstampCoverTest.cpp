// The cover that inkstamp writes is the one lumafetch extracts, byte for
// byte, in extract and in kind mode, for every tag kind: small covers for
// the kinds MediaInfo reads, and covers of about 6 KB, 200 KB and 2 MB, JPEG and PNG, for
// the kinds whose covers lumafetch reads itself (MediaInfo gives none, or
// cuts them short). Where MediaInfo gives the cover, the output is what its
// Base64 text makes it. A kind that this build of inkstamp cannot write yet
// is skipped.
#include <gtest/gtest.h>

#include <filesystem>

#include "LumafetchFixtures.h"
#include "Platform/Base64.h"
#include "support/TagsFileWriter.h"

namespace {

struct TKindCase {
    std::string type;           // tags-file type
    std::string audio;          // file name of the audio made by ffmpeg
    std::string audio_options;  // ffmpeg output options
    std::string name = "";      // the case's name when not the type's
};
std::string CaseName(const TKindCase& c) { return c.name.empty() ? c.type : c.name; }
void PrintTo(const TKindCase& c, std::ostream* os) { *os << CaseName(c); }

// Tags audio with the cover; false (and the test skipped) when this build
// cannot write the kind.
bool TagWithCover(const std::string& type, const std::string& audio, const std::string& cover, const std::string& ini) {
    const std::string tags = test::WriteTagsFile(ini, type, {{"Title", "Cover test"}, {"Cover", cover}});
    const auto written = test::RunInkstamp({tags, audio});
    if (written.exit_code == 5) return false;
    EXPECT_EQ(written.exit_code, 0) << written.lines.back();
    return true;
}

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
        if (!TagWithCover(c.type, audio, Path("cover." + kind), out_ / (kind + ".ini")))
            GTEST_SKIP() << c.type << " tags cannot be written by this build yet";

        const auto run = lumatest::RunLumafetch({"x", audio, out_ / ("cover-" + kind)});
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "Saving image file as cover-" + kind + "." + kind + ".");
        EXPECT_EQ(test::ReadFileBytes(out_ / ("cover-" + kind + "." + kind)),
                  test::ReadFileBytes(Path("cover." + kind)));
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

// Noise pictures of about 6 KB, 200 KB and 2 MB, made once for the suite.
const char* const kCoverSizes[] = {"6k", "200k", "2m"};

class InkstampCoverSizes : public InkstampCover {
protected:
    static void SetUpTestSuite() {
        MakeSuiteFolder();
        const int jpeg_sides[] = {55, 316, 1000};
        const int png_sides[] = {44, 258, 816};
        for (std::size_t i = 0; i < std::size(kCoverSizes); ++i) {
            MakeNoise(Path(std::string("cover-") + kCoverSizes[i] + ".jpg"), jpeg_sides[i], "-quality 95");
            MakeNoise(Path(std::string("cover-") + kCoverSizes[i] + ".png"), png_sides[i], "-depth 8");
        }
        MakeNoise(Path("cover-20k.png"), 82, "-depth 8");
    }
    static void MakeNoise(const std::string& path, int side, const std::string& options) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        test::MustRun("convert -seed 1 -size " + size + " xc: +noise Random " + options + " " + test::Quote(path));
    }
    // Tags a fresh file of the case's kind with the cover and extracts it.
    // MediaInfo gives the whole PICTURE block of smaller Ogg covers, whose
    // text is longer than the picture's.
    void ExpectCoverBack(const TKindCase& c, const std::string& cover, const std::string& kind, double seconds = 1.0) {
        SCOPED_TRACE(cover);
        const std::string audio = out_ / c.audio;
        test::MakeAudio(audio, c.audio_options, seconds);
        if (!TagWithCover(c.type, audio, cover, out_ / "tags.ini"))
            GTEST_SKIP() << c.type << " tags cannot be written by this build yet";
        ExpectExtracted(audio, cover, kind, c.type != "ogg");
        std::filesystem::remove(audio);
    }
};

TEST_P(InkstampCoverSizes, EverySizeComesBackByteForByte) {
    for (const char* size : kCoverSizes)
        for (const std::string kind : {"jpg", "png"})
            ExpectCoverBack(GetParam(), Path(std::string("cover-") + size + "." + kind), kind);
}

INSTANTIATE_TEST_SUITE_P(OwnReaders, InkstampCoverSizes,
                         ::testing::Values(TKindCase{"apev2", "a.mp3", "-c:a libmp3lame", "apev2_mp3"},
                                           TKindCase{"flac", "a.oga", "-c:a flac -f ogg", "ogg_flac"},
                                           TKindCase{"wma", "a.wma", "-c:a wmav2"},
                                           TKindCase{"ogg", "a.opus", "-c:a libopus", "opus"},
                                           TKindCase{"ogg", "a.ogg", "-c:a libvorbis", "ogg_vorbis"}),
                         [](const auto& info) { return CaseName(info.param); });

// Opus and Vorbis: a long file with a 200 KB cover and a short one with a
// 20 KB cover, whose comment headers end past what MediaInfo reads whole.
TEST_F(InkstampCoverSizes, LongAndShortOggFiles) {
    for (const TKindCase& c :
         {TKindCase{"ogg", "a.opus", "-c:a libopus"}, TKindCase{"ogg", "a.ogg", "-c:a libvorbis"}}) {
        ExpectCoverBack(c, Path("cover-200k.jpg"), "jpg", 180);
        ExpectCoverBack(c, Path("cover-20k.png"), "png", 2);
    }
}

// Where MediaInfo gives the cover (ID3v2 in MP3, WAV and AIFF, native FLAC,
// MP4), the output is exactly what its Base64 text makes: the length line
// counts that text, and the file holds its decoded bytes.
TEST_F(InkstampCoverSizes, CoversMediaInfoGivesKeepTheirOutput) {
    const std::pair<TKindCase, const char*> cases[] = {
        {{"id3v2", "a.mp3", "-c:a libmp3lame"}, "200k"}, {{"id3v2", "a.mp3", "-c:a libmp3lame"}, "2m"},
        {{"id3v2", "a.wav", "-c:a pcm_s16le"}, "200k"},  {{"id3v2", "a.aiff", "-c:a pcm_s16be"}, "200k"},
        {{"flac", "a.flac", "-c:a flac"}, "2m"},         {{"mp4", "a.m4a", "-c:a aac"}, "2m"}};
    for (const auto& [c, size_name] : cases) {
        {
            const std::string size = size_name;
            SCOPED_TRACE(c.audio + " " + size);
            const std::string audio = out_ / c.audio;
            test::MakeAudio(audio, c.audio_options);
            if (!TagWithCover(c.type, audio, Path("cover-" + size + ".jpg"), out_ / "tags.ini")) continue;
            std::string text =
                test::Shell("mediainfo --Cover_Data=base64 --Inform='General;%Cover_Data%' " + test::Quote(audio));
            while (!text.empty() && text.back() == '\n') text.pop_back();
            ASSERT_FALSE(text.empty());
            const auto run = lumatest::RunLumafetch({"x", audio, out_ / "cover"});
            EXPECT_EQ(run.lines,
                      lumatest::WithBanner({"Source     : " + audio, "Destination: " + out_.Path(), "Starting process.",
                                            "Length of artwork data is " + std::to_string(text.size()) + ".",
                                            "Saving image file as cover.jpg."}));
            EXPECT_EQ(test::ReadFileBytes(out_ / "cover.jpg"),
                      Platform::Base64Decode(text).value_or(std::vector<std::uint8_t>{}));
            EXPECT_EQ(lumatest::RunLumafetch({"x", audio}).lines, lumatest::WithBanner({"jpg"}));
            std::filesystem::remove(out_ / "cover.jpg");
            std::filesystem::remove(audio);
        }
    }
}

}  // namespace
