/*
 * Makes audio files and pictures with external tools, then runs the program on them and compares
 * its output lines and saved files with the expected ones. A run with a third argument extracts a
 * cover to that path, and a run without it reports the picture's kind; both checks make both runs.
 * They share the output folder: a successful extraction is removed again at the end, since the
 * check for nothing saved demands an empty folder.
 */
#include "LumafetchFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Endian.h"

namespace lumatest {

std::vector<std::string> Banner() {
    return {"lumafetch - 0.1 Beta - Copyright (c) 2026 the lumafetch developers. All rights reserved.",
            "Simple tool to extract artwork from audio files.", "Using MediaInfo 7.65."};
}

std::vector<std::string> WithBanner(const std::vector<std::string>& lines) {
    std::vector<std::string> all = Banner();
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

void MakeWav(const std::string& path) { test::MakeAudio(path, "-c:a pcm_s16le"); }

void MakeCoveredAudio(const std::string& wav, const std::string& picture, const std::string& output_options,
                      const std::string& path) {
    // Both inputs are mapped, or ffmpeg would choose the streams itself. Copying the video stream
    // keeps the picture's bytes as they are, which the byte comparison in ExpectExtracted relies
    // on.
    test::MustRun("ffmpeg -nostdin -v error -y -i " + test::Quote(wav) + " -i " + test::Quote(picture) +
                  " -map 0 -map 1 -c:v copy -disposition:v attached_pic " + output_options + " " + test::Quote(path));
}

void MakeNoisyJpeg(const std::string& path, int side) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    // The fixed seed makes the noise repeatable.
    test::MustRun("convert -seed 1 -size " + size + " xc: +noise Random -quality 75 " + test::Quote(path));
}

void LumafetchSuite::ExpectExtracted(const std::string& audio, const std::string& picture, const std::string& kind,
                                     bool length_of_picture) {
    SCOPED_TRACE(audio);
    auto run = RunLumafetch({"x", audio, out_ / "cover"});
    const std::string length_line = "Length of artwork data is ";
    // Three banner lines and five of the extraction make eight. A fatal check is needed because
    // lines[6] is read below.
    ASSERT_EQ(run.lines.size(), 8u) << run.lines.back();
    if (length_of_picture) {
        // Base64 turns each started group of three bytes into four characters: a picture of 10
        // bytes gives (10 + 2) / 3 * 4 = 16.
        const std::size_t base64_length = (test::FileSize(picture) + 2) / 3 * 4;
        EXPECT_EQ(run.lines[6], length_line + std::to_string(base64_length) + ".");
    } else {
        EXPECT_EQ(run.lines[6].substr(0, length_line.size()), length_line);
        run.lines[6] = length_line;
    }
    // Element 6 is put on both sides because it was already checked above, so this comparison
    // covers the other seven lines.
    EXPECT_EQ(run.lines, WithBanner({"Source     : " + audio, "Destination: " + out_.Path(), "Starting process.",
                                     run.lines[6], "Saving image file as cover." + kind + "."}));
    EXPECT_EQ(test::ReadFileBytes(out_ / ("cover." + kind)), test::ReadFileBytes(picture));
    EXPECT_EQ(RunLumafetch({"x", audio}).lines, WithBanner({kind}));
    // Leaves the folder empty for a further check in the same test.
    std::filesystem::remove(out_ / ("cover." + kind));
}

void LumafetchSuite::ExpectNothingSaved(const std::string& audio, const std::string& error) {
    SCOPED_TRACE(audio);
    const auto run = RunLumafetch({"x", audio, out_ / "cover"});
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), error);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(std::filesystem::is_empty(out_.Path()));
    // The kind run still succeeds in printing its banner, followed by one empty line.
    EXPECT_EQ(RunLumafetch({"x", audio}).lines, WithBanner({""}));
}

void LumafetchSuite::ExpectNothingSaved(const std::string& audio) {
    SCOPED_TRACE(audio);
    const auto run = RunLumafetch({"x", audio, out_ / "cover"});
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back().substr(0, 7), "Error: ") << run.lines.back();
    // The program runs again here, so the error line has to be the same in both runs.
    ExpectNothingSaved(audio, run.lines.back());
}

std::vector<std::uint8_t> PictureBlockBody(const std::vector<std::uint8_t>& image, const std::string& mime) {
    std::vector<std::uint8_t> body;
    Platform::PutBE32(body, 3);  // front cover
    Platform::PutBE32(body, static_cast<std::uint32_t>(mime.size()));
    body.insert(body.end(), mime.begin(), mime.end());
    Platform::PutBE32(body, 0);  // no description
    // Width, height, colour depth and palette size, in the order of the FLAC format. They are
    // fixed and not read from the image.
    for (std::uint32_t value : {32u, 32u, 24u, 0u}) Platform::PutBE32(body, value);
    Platform::PutBE32(body, static_cast<std::uint32_t>(image.size()));
    body.insert(body.end(), image.begin(), image.end());
    return body;
}

}  // namespace lumatest
