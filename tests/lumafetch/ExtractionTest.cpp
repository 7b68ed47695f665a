// Covers extracted from files made by other tools, with the real MediaInfo
// library: the saved picture is byte-identical to the embedded one and the
// kind mode names it, whether MediaInfo gives the cover or lumafetch reads it
// itself (kinds MediaInfo does not read, Ogg covers it cuts short).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "lumafetch/CoverSource.h"
#include "LumafetchFixtures.h"
#include "Platform/Base64.h"
#include "support/LoopingMp4.h"

namespace {

using lumatest::RunLumafetch;
using test::MustRun;
using Lines = std::vector<std::string>;

class LumafetchExtraction : public lumatest::LumafetchSuite {
protected:
    static void SetUpTestSuite() {
        MakeSuiteFolder();
        lumatest::MakeWav(Path("a.wav"));
        test::MakeImage(Path("cover.jpg"), 64, 48);
        test::MakeImage(Path("cover.png"), 40, 30);
    }
};

TEST_F(LumafetchExtraction, AttachedPicturesMadeByFfmpeg) {
    const struct {
        std::string name;
        std::string options;
    } containers[] = {
        {"id3v23.mp3", "-c:a libmp3lame -id3v2_version 3"},
        {"id3v24.mp3", "-c:a libmp3lame -id3v2_version 4"},
        {"picture.flac", "-c:a flac"},
        {"covr.m4a", "-c:a aac"},
        {"alac.m4a", "-c:a alac"},
        {"id3.aiff", "-write_id3v2 1"},
    };
    for (const auto& container : containers) {
        for (const std::string kind : {"jpg", "png"}) {
            const std::string audio = Path(kind + "-" + container.name);
            lumatest::MakeCoveredAudio(Path("a.wav"), Path("cover." + kind), container.options, audio);
            ExpectExtracted(audio, Path("cover." + kind), kind);
        }
    }
}

TEST_F(LumafetchExtraction, FirstOfTwoPicturesIsSavedIntact) {
    for (const auto& [first, second] : {std::pair{"jpg", "png"}, std::pair{"png", "jpg"}}) {
        const std::string audio = Path(std::string("two-") + first + ".flac");
        MustRun("flac -s -f " + test::Quote(Path("a.wav")) + " -o " + test::Quote(audio));
        MustRun("metaflac --import-picture-from=" +
                test::Quote(std::string("3||||") + Path("cover." + std::string(first))) + " --import-picture-from=" +
                test::Quote(std::string("4||||") + Path("cover." + std::string(second))) + " " + test::Quote(audio));
        ExpectExtracted(audio, Path("cover." + std::string(first)), first);
    }
}

// MediaInfo answers for Ogg Opus and Vorbis files with the whole PICTURE block.
TEST_F(LumafetchExtraction, OggCoversAreTakenOutOfTheirPictureBlock) {
    for (const std::string kind : {"jpg", "png"}) {
        const std::string audio = Path("small-" + kind + ".opus");
        MustRun("opusenc --quiet --picture " + test::Quote(Path("cover." + kind)) + " " + test::Quote(Path("a.wav")) +
                " " + test::Quote(audio));
        ExpectExtracted(audio, Path("cover." + kind), kind, false);

        const std::string vorbis = Path(kind + ".ogg");
        MustRun("oggenc -Q " + test::Quote(Path("a.wav")) + " -o " + test::Quote(vorbis));
        const auto block = lumatest::PictureBlockBody(test::ReadFileBytes(Path("cover." + kind)), "image/" + kind);
        MustRun("vorbiscomment -a -t " + test::Quote("METADATA_BLOCK_PICTURE=" + Platform::Base64Encode(block)) + " " +
                test::Quote(vorbis));
        ExpectExtracted(vorbis, Path("cover." + kind), kind, false);
    }
}

// MediaInfo cuts the text short for larger Ogg covers (and gives none for the
// largest): lumafetch then reads the comment header itself and saves the
// whole picture.
TEST_F(LumafetchExtraction, LargeOggCoversAreSavedWhole) {
    const std::string picture = Path("noise.jpg");
    lumatest::MakeNoisyJpeg(picture, 400);
    ASSERT_GT(test::FileSize(picture), 50000);
    const std::string huge = Path("huge.jpg");
    MustRun("convert -size 1600x1600 xc: +noise Random " + test::Quote(huge));
    for (const std::string& image : {picture, huge}) {
        const std::string audio = image + ".opus";
        MustRun("opusenc --quiet --picture " + test::Quote(image) + " " + test::Quote(Path("a.wav")) + " " +
                test::Quote(audio));
        ExpectExtracted(audio, image, "jpg");
    }
}

// Covers written by other taggers into kinds of file whose covers MediaInfo
// does not report: an APEv2 "Cover Art (Front)" item, a PICTURE block in Ogg
// FLAC and a WMA "WM/Picture".
TEST_F(LumafetchExtraction, CoversMediaInfoDoesNotReport) {
    const std::string jpeg = Path("cover.jpg");
    const std::string ape = Path("ape.mp3");
    test::MakeAudio(ape, "-c:a libmp3lame");
    MustRun("/usr/bin/python3 -c " +
            test::Quote("import sys\nfrom mutagen.apev2 import APEv2, APEValue, BINARY\nt = APEv2()\n"
                        "t['Cover Art (Front)'] = APEValue(b'cover.jpg\\0' + open(sys.argv[2], 'rb').read(), BINARY)\n"
                        "t.save(sys.argv[1])\n") +
            " " + test::Quote(ape) + " " + test::Quote(jpeg));
    ExpectExtracted(ape, jpeg, "jpg");

    const std::string ogg_flac = Path("picture.oga");
    MustRun("flac -s -f --ogg --picture=" + test::Quote(jpeg) + " " + test::Quote(Path("a.wav")) + " -o " +
            test::Quote(ogg_flac));
    ExpectExtracted(ogg_flac, jpeg, "jpg");

    const std::string wma = Path("picture.wma");
    test::MakeAudio(wma, "-c:a wmav2");
    MustRun("/usr/bin/python3 -c " +
            test::Quote("import sys, struct\nfrom mutagen.asf import ASF, ASFByteArrayAttribute\nf = ASF(sys.argv[1])\n"
                        "img = open(sys.argv[2], 'rb').read()\nz = lambda s: s.encode('utf-16-le') + b'\\0\\0'\n"
                        "f['WM/Picture'] = [ASFByteArrayAttribute(struct.pack('<bI', 3, len(img)) + z('image/jpeg') + "
                        "z('') + img)]\n"
                        "f.save()\n") +
            " " + test::Quote(wma) + " " + test::Quote(jpeg));
    ExpectExtracted(wma, jpeg, "jpg");
}

// An MP4 whose stts atom claims 0xFF000001 entries in 32 bytes catches
// MediaInfo in a loop inside MediaInfo_Open that never ends. Such a file
// stops no batch: after MediaInfo's time limit (10 seconds for a small
// file) an error line says what happened, lumafetch's own reader
// gives the covr item's picture (or "Artwork data is empty." without one),
// and the run ends with exit code 0. The four runs go side by side.
TEST_F(LumafetchExtraction, FileThatCatchesMediaInfoInALoopEndsInBoundedTime) {
    const std::string covered = Path("loop-covr.m4a"), bare = Path("loop-bare.m4a");
    test::MakeLoopingMp4(covered, Path("cover.jpg"));
    test::MakeLoopingMp4(bare);
    const std::string timed_out =
        "Error: MediaInfo did not finish reading the file within 10 seconds; the cover is read without it.";

    const auto start = std::chrono::steady_clock::now();
    const auto run = [](std::vector<std::string> args) {
        return std::async(std::launch::async, [args] { return RunLumafetch(args); });
    };
    auto covered_kind = run({"x", covered});
    auto bare_kind = run({"x", bare});
    auto bare_extract = run({"x", bare, out_ / "bare"});
    const test::RunResult extract = RunLumafetch({"x", covered, out_ / "cover"});
    const test::RunResult results[] = {extract, covered_kind.get(), bare_kind.get(), bare_extract.get()};
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(40));
    for (const test::RunResult& r : results) EXPECT_EQ(r.exit_code, 0);

    const std::string picture_text = Platform::Base64Encode(test::ReadFileBytes(Path("cover.jpg")));
    EXPECT_EQ(extract.lines,
              lumatest::WithBanner({"Source     : " + covered, "Destination: " + out_.Path(), "Starting process.",
                                    timed_out, "Length of artwork data is " + std::to_string(picture_text.size()) + ".",
                                    "Saving image file as cover.jpg."}));
    EXPECT_EQ(test::ReadFileBytes(out_ / "cover.jpg"), test::ReadFileBytes(Path("cover.jpg")));
    EXPECT_EQ(results[1].lines, lumatest::WithBanner({timed_out, "jpg"}));
    EXPECT_EQ(results[2].lines, lumatest::WithBanner({timed_out, ""}));
    ASSERT_GE(results[3].lines.size(), 2u);
    EXPECT_EQ(results[3].lines[results[3].lines.size() - 2], timed_out);
    EXPECT_EQ(results[3].lines.back(), "Error: Artwork data is empty.");
    EXPECT_FALSE(std::filesystem::exists(out_ / "bare.jpg"));
}

// The time MediaInfo may take grows with the file, from 10 seconds to a
// minute.
TEST(MediaInfoTimeLimit, GrowsWithTheFileUpToAMinute) {
    constexpr std::int64_t MiB = 1 << 20;
    const struct {
        std::int64_t size;
        int seconds;
    } cases[] = {{0, 10},          {-1, 10},         {100 * MiB - 1, 10},        {100 * MiB, 11},
                 {2048 * MiB, 30}, {5000 * MiB, 60}, {std::int64_t{1} << 50, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Lumafetch::MediaInfoTimeLimit(c.size), std::chrono::seconds(c.seconds));
    }
}

}  // namespace
