// Fixtures for the lumafetch tests: audio files with embedded covers made by
// ffmpeg and the FLAC and Opus tools, PICTURE block bodies, and runs of the
// built program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace lumatest {

inline test::RunResult RunLumafetch(const std::vector<std::string>& args) {
    return test::RunProgram(LUMAFETCH_EXE, args);
}

// The three banner lines every run after a successful library load begins with.
std::vector<std::string> Banner();
// Banner() followed by the given lines.
std::vector<std::string> WithBanner(const std::vector<std::string>& lines);

// A one-second WAV file without any tag.
void MakeWav(const std::string& path);
// Audio made from wav with the picture embedded by ffmpeg as attached picture;
// output_options choose codec and tag version.
void MakeCoveredAudio(const std::string& wav, const std::string& picture, const std::string& output_options,
                      const std::string& path);
// A noisy JPEG that compresses badly: large for its dimensions.
void MakeNoisyJpeg(const std::string& path, int side);

// A test suite with a folder of fixtures made once for the whole suite
// (SetUpTestSuite of the derived suite calls MakeSuiteFolder and fills it) and
// a fresh, empty output folder for each test.
class LumafetchSuite : public ::testing::Test {
protected:
    static void MakeSuiteFolder() { suite_dir_ = new test::TempDir; }
    static void TearDownTestSuite() {
        delete suite_dir_;
        suite_dir_ = nullptr;
    }
    static std::string Path(const std::string& name) { return *suite_dir_ / name; }

    // Extracts the cover of audio into the output folder and checks that it
    // is the picture, saved under the kind's extension, and that the kind
    // mode names that kind. The length line gives the length of the
    // picture's Base64 text, unless the cover text is known to be another
    // (MediaInfo's PICTURE block of an Ogg file): then any length.
    void ExpectExtracted(const std::string& audio, const std::string& picture, const std::string& kind,
                         bool length_of_picture = true);
    // Expects an error line as the last line of extract mode, no file
    // written, and an empty line from the kind mode.
    void ExpectNothingSaved(const std::string& audio, const std::string& error);
    // The same for any error line.
    void ExpectNothingSaved(const std::string& audio);

    test::TempDir out_;

private:
    static inline test::TempDir* suite_dir_ = nullptr;
};

// The body of a FLAC PICTURE block (front cover) holding image.
std::vector<std::uint8_t> PictureBlockBody(const std::vector<std::uint8_t>& image, const std::string& mime);

}  // namespace lumatest
