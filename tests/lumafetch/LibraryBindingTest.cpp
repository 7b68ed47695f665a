// The MediaInfo binding against a stand-in library that logs its calls: the
// order and arguments of the query, the handle released, several covers,
// MediaInfo's cover before the file's own and a cut one after it, a library
// that lacks an entry point the program needs, and one that never returns
// from opening the file or dies in it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "ApeTags/ApeTag.h"
#include "LumafetchFixtures.h"
#include "Platform/Base64.h"
#include "Platform/MemoryStream.h"

namespace {

using Lines = std::vector<std::string>;

// A copy of the program in a folder of its own, beside a stand-in library.
class FakeMediaInfo : public ::testing::Test {
protected:
    void Build(const std::string& defines) {
        program_ = dir_ / "lumafetch";
        test::CopyFile(LUMAFETCH_EXE, program_);
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
        test::MustRun("cc -shared -fPIC -w " + defines + " -o " + test::Quote(dir_ / "libmediainfo.so.0") + " " +
                      test::Quote(std::string(TESTS_DIR) + "/lumafetch/fake_mediainfo.c"));
        setenv("FAKE_MEDIAINFO_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("FAKE_MEDIAINFO_LOG");
        unsetenv("FAKE_MEDIAINFO_COVER");
        unsetenv("FAKE_MEDIAINFO_OPEN");
    }
    Lines Calls() const {
        Lines lines;
        std::string text = test::Shell("cat " + test::Quote(log_) + " 2>/dev/null");
        for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
            lines.push_back(text.substr(0, at));
        return lines;
    }

    test::TempDir dir_;
    std::string program_;
    std::string log_ = dir_ / "calls.log";
};

TEST_F(FakeMediaInfo, CoverOptionIsSetBeforeTheFileIsOpenedAndTheHandleIsReleased) {
    Build("");
    const std::string audio = dir_ / "sörce.mp3";  // a path outside ASCII reaches the library intact
    test::WriteFileText(audio, "not really audio");
    const auto run = test::RunProgram(program_, {"x", audio});
    EXPECT_EQ(run.lines, lumatest::WithBanner({""}));
    EXPECT_EQ(Calls(), (Lines{"New", "Option handle Cover_Data=base64", "Open " + audio, "Option null Complete=1",
                              "Get Cover_Data 0 0 1 0", "Close", "Delete"}));
}

TEST_F(FakeMediaInfo, FirstOfSeveralCoversIsSavedIntact) {
    Build("");
    const std::string audio = dir_ / "two.mp3";
    test::WriteFileText(audio, "x");
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4, 5};
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 9, 8, 7};
    const std::string first = Platform::Base64Encode(png);
    setenv("FAKE_MEDIAINFO_COVER", (first + " / " + Platform::Base64Encode(jpeg)).c_str(), 1);
    const auto run = test::RunProgram(program_, {"x", audio, dir_ / "cover"});
    ASSERT_EQ(run.lines.size(), 8u);
    EXPECT_EQ(run.lines[6], "Length of artwork data is " + std::to_string(first.size()) + ".");
    EXPECT_EQ(run.lines[7], "Saving image file as cover.png.");
    EXPECT_EQ(test::ReadFileBytes(dir_ / "cover.png"), png);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "cover.jpg"));
    EXPECT_EQ(test::RunProgram(program_, {"x", audio}).lines.back(), "png");
}

// A file with a PNG cover in an APEv2 tag, which lumafetch can read itself.
std::string FileWithOwnCover(const std::string& path, const std::vector<std::uint8_t>& png) {
    test::WriteFileBytes(path, std::vector<std::uint8_t>(64, 0x55));
    ApeTags::TAPEv2Tag tag;
    Platform::TMemoryStream picture(png);
    EXPECT_TRUE(tag.AddPictureFrame("Cover", picture, "Cover Art (front)"));
    EXPECT_EQ(tag.SaveToFile(path), ApeTags::apeOk);
    return path;
}

const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4, 5};
const std::vector<std::uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// MediaInfo stays the first source: a whole cover from it is saved even
// when the file's own tag holds another.
TEST_F(FakeMediaInfo, CoverFromMediaInfoComesFirst) {
    Build("");
    const std::string audio = FileWithOwnCover(dir_ / "own.mp3", kPng);
    const std::string text = Platform::Base64Encode(kJpeg);
    setenv("FAKE_MEDIAINFO_COVER", text.c_str(), 1);
    const auto run = test::RunProgram(program_, {"x", audio, dir_ / "cover"});
    ASSERT_EQ(run.lines.size(), 8u);
    EXPECT_EQ(run.lines[6], "Length of artwork data is " + std::to_string(text.size()) + ".");
    EXPECT_EQ(test::ReadFileBytes(dir_ / "cover.jpg"), kJpeg);
    EXPECT_EQ(test::RunProgram(program_, {"x", audio}).lines.back(), "jpg");
}

// A picture block from MediaInfo that is shorter than it declares gives way
// to the file's own cover, counted as its Base64 text; without one, the
// cut picture is reported as before.
TEST_F(FakeMediaInfo, CutPictureBlockGivesWayToTheFilesOwnCover) {
    Build("");
    std::vector<std::uint8_t> block = lumatest::PictureBlockBody(kJpeg, "image/jpeg");
    block.resize(block.size() - 3);
    setenv("FAKE_MEDIAINFO_COVER", Platform::Base64Encode(block).c_str(), 1);

    const std::string audio = FileWithOwnCover(dir_ / "own.mp3", kPng);
    const auto run = test::RunProgram(program_, {"x", audio, dir_ / "cover"});
    ASSERT_EQ(run.lines.size(), 8u);
    EXPECT_EQ(run.lines[6], "Length of artwork data is " + std::to_string(Platform::Base64Encode(kPng).size()) + ".");
    EXPECT_EQ(run.lines[7], "Saving image file as cover.png.");
    EXPECT_EQ(test::ReadFileBytes(dir_ / "cover.png"), kPng);
    EXPECT_EQ(test::RunProgram(program_, {"x", audio}).lines.back(), "png");

    const std::string bare = dir_ / "bare.mp3";
    test::WriteFileText(bare, "no tag");
    EXPECT_EQ(test::RunProgram(program_, {"x", bare, dir_ / "bare"}).lines.back(),
              "Error: Artwork data is incomplete: the picture declares 13 bytes and 10 arrived.");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bare.jpg"));
    EXPECT_EQ(test::RunProgram(program_, {"x", bare}).lines.back(), "");
}

TEST_F(FakeMediaInfo, LibraryWithoutAnEntryPointTheProgramCallsIsNotUsed) {
    Build("-DWITHOUT_OPTION");
    const std::string audio = dir_ / "a.mp3";
    test::WriteFileText(audio, "x");
    const auto run = test::RunProgram(program_, {"x", audio});
    EXPECT_EQ(run.lines, (Lines{"Error: Cannot load libmediainfo.so.0.", "Exiting."}));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Calls().empty());
}

// A library that never returns from opening the file stops no run: after
// the time limit (10 seconds for a small file) an error line says so, the
// file's own cover is saved or named, the exit code is 0, and the process
// that was running the library is gone. The two modes run side by side.
TEST_F(FakeMediaInfo, LibraryThatNeverReturnsIsLeftBehindAfterTheTimeLimit) {
    Build("");
    setenv("FAKE_MEDIAINFO_OPEN", "hang", 1);
    const std::string audio = FileWithOwnCover(dir_ / "own.mp3", kPng);
    const std::string timed_out =
        "Error: MediaInfo did not finish reading the file within 10 seconds; the cover is read without it.";
    const auto start = std::chrono::steady_clock::now();
    auto kind = std::async(std::launch::async, [&] { return test::RunProgram(program_, {"x", audio}); });
    const auto extract = test::RunProgram(program_, {"x", audio, dir_ / "cover"});
    const auto kind_run = kind.get();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(10));
    EXPECT_LT(took, std::chrono::seconds(30));

    EXPECT_EQ(extract.exit_code, 0);
    EXPECT_EQ(
        extract.lines,
        lumatest::WithBanner({"Source     : " + audio, "Destination: " + dir_.Path(), "Starting process.", timed_out,
                              "Length of artwork data is " + std::to_string(Platform::Base64Encode(kPng).size()) + ".",
                              "Saving image file as cover.png."}));
    EXPECT_EQ(test::ReadFileBytes(dir_ / "cover.png"), kPng);
    EXPECT_EQ(kind_run.exit_code, 0);
    EXPECT_EQ(kind_run.lines, lumatest::WithBanner({timed_out, "png"}));

    int hung = 0;
    for (const std::string& line : Calls()) {
        if (line.rfind("Hang ", 0) != 0) continue;
        ++hung;
        const pid_t pid = static_cast<pid_t>(std::stol(line.substr(5)));
        EXPECT_EQ(kill(pid, 0), -1) << "the process running the library is still there: " << pid;
        EXPECT_EQ(errno, ESRCH);
    }
    EXPECT_EQ(hung, 2);
}

// A run that is itself killed (a batch runner's own time-out) takes the
// process running the library with it.
TEST_F(FakeMediaInfo, KilledRunLeavesNoLibraryProcessBehind) {
    Build("");
    setenv("FAKE_MEDIAINFO_OPEN", "hang", 1);
    const std::string audio = dir_ / "a.mp3";
    test::WriteFileText(audio, "x");
    const std::string program =
        test::Shell(test::Quote(program_) + " x " + test::Quote(audio) + " >/dev/null 2>&1 & echo $!");
    const pid_t run = static_cast<pid_t>(std::stol(program));
    pid_t hung = 0;
    for (int i = 0; i < 100 && hung == 0; ++i) {
        for (const std::string& line : Calls())
            if (line.rfind("Hang ", 0) == 0) hung = static_cast<pid_t>(std::stol(line.substr(5)));
        if (hung == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(hung, 0) << "the library was never called";
    ASSERT_EQ(kill(run, SIGKILL), 0);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        // A killed child that nobody reaps yet is a zombie: gone as a runner.
        const std::string state = test::Shell("ps -o stat= -p " + std::to_string(hung));
        gone = state.empty() || state[0] == 'Z';
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the process running the library outlived the run: " << hung;
    if (!gone) kill(hung, SIGKILL);
}

// A library that dies inside the call takes only its own process with it:
// the run goes on with the file's own cover, or says that there is none.
TEST_F(FakeMediaInfo, LibraryThatDiesTakesOnlyItsOwnProcess) {
    Build("");
    setenv("FAKE_MEDIAINFO_OPEN", "crash", 1);
    const std::string failed = "Error: MediaInfo failed on the file; the cover is read without it.";
    const std::string audio = FileWithOwnCover(dir_ / "own.mp3", kPng);
    const auto run = test::RunProgram(program_, {"x", audio, dir_ / "cover"});
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.lines.size(), 9u);
    EXPECT_EQ(run.lines[6], failed);
    EXPECT_EQ(run.lines[8], "Saving image file as cover.png.");
    EXPECT_EQ(test::ReadFileBytes(dir_ / "cover.png"), kPng);

    const std::string bare = dir_ / "bare.mp3";
    test::WriteFileText(bare, "no tag");
    const auto empty = test::RunProgram(program_, {"x", bare, dir_ / "bare"});
    EXPECT_EQ(empty.exit_code, 0);
    ASSERT_GE(empty.lines.size(), 2u);
    EXPECT_EQ(empty.lines[empty.lines.size() - 2], failed);
    EXPECT_EQ(empty.lines.back(), "Error: Artwork data is empty.");
    EXPECT_EQ(test::RunProgram(program_, {"x", bare}).lines, lumatest::WithBanner({failed, ""}));
}

}  // namespace
