// A read-only audio file (Wine shows a file without write permission bits
// as FILE_ATTRIBUTE_READONLY). The FLAC and Ogg writers reset the file's
// attributes before they write: the save goes through, in place or not, and
// the file is no longer read-only. The other writers leave the attribute
// alone, so Windows refuses them the file: their "cannot open" code, and the
// file as it was. Wine lets root write a read-only file, so a test run by
// root runs these saves as the user nobody.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ApeTags/ApeTag.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Mp4Tags/Mp4Tag.h"
#include "WineSession.h"
#include "WmaTags/WmaTag.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

constexpr unsigned kReadOnly = 0444;

TEST(ReadOnly, FlacAndOggWritersClearTheAttributeAndSave) {
    const struct {
        const char* type;
        const char* sample;
        const char* made_by_ffmpeg;  // output options, in place of a sample
        bool large_cover;            // a tag that does not fit: the file is rewritten
    } cases[] = {
        {"flac", "sample.flac", nullptr, false},      {"flac", "sample.flac", nullptr, true},
        {"flac", nullptr, "-c:a flac -f ogg", false}, {"ogg", "sample.opus", nullptr, false},
        {"ogg", "sample.ogg", nullptr, true},
    };
    test::TempDir covers;
    test::MakeImage(covers / "large.jpg", 800, 600, "-q:v 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.sample ? c.sample : c.made_by_ffmpeg) +
                     (c.large_cover ? " rewritten" : ""));
        test::TempDir dir;
        const std::string audio = dir / (c.sample ? std::string(c.sample) : "song.oga");
        if (c.sample) test::CopyFile(test::SamplePath(c.sample), audio);
        else test::MakeAudio(audio, c.made_by_ffmpeg);
        test::TagValues values = {{"Title", "Read-only"}};
        if (c.large_cover) values.emplace_back("Cover", wintest::WindowsPath(covers / "large.jpg"));
        const std::string tags = test::WriteTagsFile(dir / "t.ini", c.type, values);
        ASSERT_EQ(chmod(audio.c_str(), kReadOnly), 0);

        const auto run = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
        EXPECT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
        EXPECT_NE(test::PermissionBits(audio) & S_IWUSR, 0u) << "still read-only";
        const auto fields = test::MutagenLines(audio);
        EXPECT_NE(::testing::PrintToString(fields).find("Read-only"), std::string::npos);
    }
}

TEST(ReadOnly, OtherWritersKeepTheAttributeAndAreRefusedTheFile) {
    const struct {
        const char* type;
        const char* sample;
        int code;  // "cannot open"
    } cases[] = {{"apev2", "sample.mp3", ApeTags::apeFailed},
                 {"id3v2", "sample.mp3", Id3v2::ResultCannotOpen},
                 {"id3v2", "sample.wav", Id3v2::ResultCannotOpen},
                 {"mp4", "sample.m4a", Mp4Tags::Mp4ResultCannotOpen},
                 {"wma", "sample.wma", WmaTags::WmaResultCannotOpen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.sample);
        test::TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        const std::string audio = dir / c.sample;
        test::CopyFile(test::SamplePath(c.sample), audio);
        // A tag that fits the room the sample has: a save in place.
        const std::string tags = test::WriteTagsFile(dir / "t.ini", c.type, {{"Title", "Read-only"}});
        ASSERT_EQ(chmod(audio.c_str(), kReadOnly), 0);
        const auto before = test::ReadFileBytes(audio);

        const std::vector<std::string> args = {wintest::WindowsPath(tags), wintest::WindowsPath(audio)};
        const std::string exe = wintest::WindowsBuildFile("inkstamp.exe");
        const auto run = geteuid() == 0 ? wintest::RunUnderWineAsNobody(exe, args) : wintest::RunUnderWine(exe, args);
        EXPECT_EQ(test::PermissionBits(audio), kReadOnly);
        EXPECT_EQ(run.exit_code, 4);
        ASSERT_FALSE(run.lines.empty()) << run.err;
        EXPECT_EQ(run.lines.back(), "Error: Error code is " + std::to_string(c.code));
        EXPECT_EQ(test::ReadFileBytes(audio), before);
    }
}

}  // namespace
