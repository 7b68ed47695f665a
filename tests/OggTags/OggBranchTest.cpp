// The Ogg branch of inkstamp: the console lines, the nine fields it writes,
// and how it describes each kind of cover.
#include <gtest/gtest.h>

#include "OggFixtures.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// Drops what the program prints before it names its job. With no such line the result is empty, so
// a test fails on its comparison or size check.
std::vector<std::string> AfterBanner(const test::RunResult& run) {
    auto at = std::find_if(run.lines.begin(), run.lines.end(),
                           [](const std::string& line) { return line.rfind("Reading tags from", 0) == 0; });
    return std::vector<std::string>(at, run.lines.end());
}

// gtest makes a new object for each test, so the directory and the encoded source are static and
// made once for the suite. The tests share a.opus in it, so each has to replace that file before
// it runs the program.
class OggBranch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        oggtest::MakeOpusWithFfmpeg(*dir_ / "source.opus", 1.0);
        test::MakeImage(*dir_ / "cover.jpg", 640, 480);
        test::MakeImage(*dir_ / "cover.png", 300, 200);
        // These are PNG bytes under a .webp name. Their picture line is expected with no MIME type
        // and zero sizes, which shows that the extension decides and not the content.
        test::CopyFile(*dir_ / "cover.png", *dir_ / "front.webp");
    }
    static void TearDownTestSuite() { delete dir_; }

    std::string Fresh() {
        const std::string audio = *dir_ / "a.opus";
        test::CopyFile(*dir_ / "source.opus", audio);
        return audio;
    }
    static test::TempDir* dir_;
};
test::TempDir* OggBranch::dir_ = nullptr;

TEST_F(OggBranch, CoversAreDescribedByTheirExtension) {
    const struct {
        const char* cover;
        std::string picture;  // the start of mutagen's picture line; empty: no picture
        std::string error;    // the error line before "Saving to file."; empty: none
    } cases[] = {
        {"cover.png", "PICTURE\ttype=3 mime=image/png desc=Cover width=300 height=200 depth=24 colors=0", ""},
        {"cover.jpg", "PICTURE\ttype=3 mime=image/jpeg desc=Cover width=0 height=0 depth=0 colors=0", ""},
        {"front.webp", "PICTURE\ttype=3 mime= desc=Cover width=0 height=0 depth=0 colors=0", ""},
        {"", "", ""},
        {"missing.png", "", "Error: Image not found: missing.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cover);
        const std::string audio = Fresh();
        const std::string tags =
            test::WriteTagsFile(*dir_ / "t.ini", "ogg", {{"Title", "x"}, {"Genre", ""}, {"Cover", c.cover}});
        // The program runs inside the directory, so that the expected lines can hold bare names
        // and the relative cover path is found there.
        const auto run = test::RunProgram("/bin/sh", {"-c", "cd " + test::Quote(dir_->Path()) + " && " +
                                                                test::Quote(INKSTAMP_EXE) + " t.ini a.opus"});
        std::vector<std::string> expected_lines = {"Reading tags from t.ini and writing to a.opus",
                                                   "Tag type to write is Ogg.", "Starting to write tags."};
        // A missing image adds this line but does not stop the save: the exit code stays 0 and the
        // nine text fields are still written.
        if (!c.error.empty()) expected_lines.push_back(c.error);
        expected_lines.insert(expected_lines.end(), {"Saving to file.", "Saved to file: a.opus"});
        EXPECT_EQ(AfterBanner(run), expected_lines);
        EXPECT_EQ(run.exit_code, 0);

        const auto fields = oggtest::MutagenFields(audio);
        // The tags file names only a title and an empty genre, yet all nine fields are expected,
        // in this order, with the others empty.
        std::vector<std::string> expected = {"TITLE\tx", "ARTIST\t",     "GENRE\t", "TRACKNUMBER\t", "TOTALTRACKS\t",
                                             "DATE\t",   "DISCNUMBER\t", "ALBUM\t", "COMMENT\t"};
        // This has to end the test on failure, since the copy of nine fields and fields[9] below
        // would read past a shorter list.
        ASSERT_EQ(fields.size(), expected.size() + (c.picture.empty() ? 0 : 1));
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 9), expected);
        if (!c.picture.empty()) {
            EXPECT_EQ(fields[9].substr(0, c.picture.size()), c.picture);
            EXPECT_NE(fields[9].find("sha256=" + test::Sha256(*dir_ / c.cover)), std::string::npos);
        }
    }
}

// A file that is no Opus or Vorbis stream: the library's code, exit 4, the
// file as it was.
TEST_F(OggBranch, FileWithoutACommentHeaderIsReportedAndLeftAlone) {
    const std::string audio = *dir_ / "a.opus";
    test::MakeAudio(audio, "-c:a flac -f ogg");
    const auto before = test::ReadFileBytes(audio);
    const auto run = test::RunInkstamp({test::WriteTagsFile(*dir_ / "t.ini", "ogg", {{"Title", "x"}}), audio});
    const auto lines = AfterBanner(run);
    // With fewer than two lines, lines.size() - 2 would wrap round to a huge index.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Error saving to file: " + audio);
    EXPECT_EQ(lines.back(), "Error: Error code is 9");
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(test::ReadFileBytes(audio), before);
}

}  // namespace
