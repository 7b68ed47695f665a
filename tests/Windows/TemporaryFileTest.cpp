// Temporary files of a rewrite by the Windows inkstamp: one that cannot be
// made beside the audio file (in a folder closed to writing, or because the
// file's name leaves no room for a longer one) ends the save before anything
// changes; leftovers of our killed runs go with the next save, and every
// other file stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "FlacTags/FlacFormat.h"
#include "HeldFile.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Mp4Tags/Mp4Tag.h"
#include "OggTags/OpusTag.h"
#include "WineSession.h"
#include "WmaTags/WmaTag.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

// The save fails with the library's code, the file stays as it was and
// nothing new stands beside it. Root may write into any folder, so a test
// run by root saves the file in the closed folder as the user nobody, whose
// file it then is (FLAC and Ogg reset its attributes, which only its owner
// may do).
TEST(TemporaryFile, ARewriteThatCannotMakeItLeavesTheFileAsItWas) {
    const struct {
        const char* type;
        const char* sample;
        const char* made_by_ffmpeg;  // output options, in place of a sample
        int code;                    // the line before exit code 4
    } cases[] = {
        {"id3v2", "sample.mp3", nullptr, Id3v2::ResultWriteFailed},
        {"id3v2", "sample.wav", nullptr,
         Id3v2::ResultWriteFailed},  // its ID3 chunk lies in front of the audio and must grow
        {"mp4", "sample.m4a", nullptr, Mp4Tags::Mp4ResultCannotCreateTemporary},
        {"flac", "sample.flac", nullptr, FlacTags::FlacResultCannotCreateTemp},
        {"flac", nullptr, "-c:a flac -f ogg", FlacTags::FlacResultCannotCreateTemp},
        {"ogg", "sample.opus", nullptr, OggTags::OggResultFailed},
        {"wma", "sample.wma", nullptr, WmaTags::WmaResultCannotCreateTemp},
    };
    test::TempDir covers;
    // Larger than the room that any of the files has for its tag.
    test::MakeImage(covers / "large.jpg", 800, 600, "-q:v 1");
    ASSERT_EQ(chmod(covers.Path().c_str(), 0755), 0);
    for (const bool closed_folder : {false, true}) {
        for (const auto& c : cases) {
            const std::string extension = c.sample ? std::filesystem::path(c.sample).extension().string() : ".oga";
            SCOPED_TRACE(std::string(c.type) + " " + extension +
                         (closed_folder ? " in a closed folder" : " with a long name"));
            test::TempDir dir;
            const std::string audio =
                dir / (closed_folder ? "song" + extension : test::LongestNameWithoutRoomForATemporaryName(extension));
            if (c.sample) test::CopyFile(test::SamplePath(c.sample), audio);
            else test::MakeAudio(audio, c.made_by_ffmpeg);
            const std::string tags = test::WriteTagsFile(
                dir / "t.ini", c.type, {{"Title", "No room"}, {"Cover", wintest::WindowsPath(covers / "large.jpg")}});
            const auto before = test::ReadFileBytes(audio);
            const auto names = test::FileNames(dir.Path());

            const std::vector<std::string> args = {wintest::WindowsPath(tags), wintest::WindowsPath(audio)};
            const std::string exe = wintest::WindowsBuildFile("inkstamp.exe");
            test::RunResult run;
            if (closed_folder) {
                const bool root = geteuid() == 0;
                if (root) {
                    ASSERT_EQ(chown(audio.c_str(), wintest::kNobodyId, wintest::kNobodyId), 0);
                }
                ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
                run = root ? wintest::RunUnderWineAsNobody(exe, args) : wintest::RunUnderWine(exe, args);
                ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
            } else {
                run = wintest::RunUnderWine(exe, args);
            }
            EXPECT_EQ(run.exit_code, 4);
            ASSERT_FALSE(run.lines.empty()) << run.err;
            EXPECT_EQ(run.lines.back(), "Error: Error code is " + std::to_string(c.code));
            EXPECT_EQ(test::ReadFileBytes(audio), before);
            EXPECT_EQ(test::FileNames(dir.Path()), names);
        }
    }
}

// What stands beside the audio file under any name a temporary file has had
// is the user's and stays; a leftover of a killed run of ours goes with the
// next save, while one that a running save holds (open, shared with nobody)
// stays.
TEST(TemporaryFile, LeftoversOfOursGoAndFilesOfOthersStay) {
    const struct {
        const char* type;
        const char* sample;
    } cases[] = {{"id3v2", "sample.mp3"}, {"flac", "sample.flac"}, {"mp4", "sample.m4a"}, {"wma", "sample.wma"}};
    test::TempDir covers;
    test::MakeImage(covers / "large.jpg", 800, 600, "-q:v 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.sample);
        test::TempDir dir;
        const std::string audio = dir / c.sample;
        test::CopyFile(test::SamplePath(c.sample), audio);
        const std::string tags = test::WriteTagsFile(
            dir / "t.ini", c.type, {{"Title", "Leftovers"}, {"Cover", wintest::WindowsPath(covers / "large.jpg")}});
        const std::string stem = audio.substr(0, audio.rfind('.'));
        const std::string users[] = {audio + "~", audio + ".tmp", stem + ".tmp", stem + ".moovAtomRest"};
        for (const auto& path : users) test::WriteFileText(path, "the user's " + path);
        const std::string leftover = Platform::TemporaryPathFor(audio);
        const std::string held = audio + ".inkstamp-Held01.tmp";
        test::WriteFileText(leftover, "left by a killed run");
        test::WriteFileText(held, "a save that still runs");

        test::RunResult run;
        {
            wintest::THeldFile running_save(held, "rw", "-");
            run = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
        }
        EXPECT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
        for (const auto& path : users) {
            const auto bytes = test::ReadFileBytes(path);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the user's " + path);
        }
        EXPECT_FALSE(std::filesystem::exists(leftover));
        EXPECT_TRUE(std::filesystem::exists(held));
    }
}
