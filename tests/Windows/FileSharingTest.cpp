// A file that another Windows process holds open: what our save may do
// beside it follows from the sharing that process allows. A writer that
// lets others only read keeps every save out ("in use", the file as it was);
// a reader that lets others write too lets a save in place through, while a
// rewrite, which must have the file to itself, is refused as "in use".
#include <gtest/gtest.h>

#include "HeldFile.h"
#include "WineSession.h"
#include "support/InUseCodes.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// A copy of a sample in dir and a tags file with the given values beside it.
struct TSample {
    std::string audio;
    std::string tags;
};
TSample Prepare(const test::TempDir& dir, const std::string& type, const std::string& sample,
                const test::TagValues& values) {
    TSample s{dir / sample, dir / "t.ini"};
    test::CopyFile(test::SamplePath(sample), s.audio);
    test::WriteTagsFile(s.tags, type, values);
    return s;
}

TEST(FileSharing, AFileHeldByAWriterThatSharesOnlyReadingIsInUse) {
    for (const test::TInUseCase& c : test::kInUseCases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.sample);
        test::TempDir dir;
        const TSample s = Prepare(dir, c.type, c.sample, {{"Title", "Held"}});
        const auto before = test::ReadFileBytes(s.audio);
        test::RunResult run;
        {
            wintest::THeldFile writer(s.audio, "rw", "r");
            run = wintest::RunWindowsInkstamp({wintest::WindowsPath(s.tags), wintest::WindowsPath(s.audio)});
        }
        EXPECT_EQ(run.exit_code, 4);
        ASSERT_FALSE(run.lines.empty()) << run.err;
        EXPECT_EQ(run.lines.back(), "Error: Error code is " + std::to_string(c.code));
        EXPECT_EQ(test::ReadFileBytes(s.audio), before);
    }
}

TEST(FileSharing, AReaderThatSharesWritingLetsOnlySavesInPlaceThrough) {
    const struct {
        const char* type;
        const char* sample;
        int rewrite_code;  // the "in use" code of a rewrite
    } cases[] = {
        {"id3v2", "sample.mp3", Id3v2::ResultInUse},        {"mp4", "sample.m4a", Mp4Tags::Mp4ResultInUse},
        {"flac", "sample.flac", FlacTags::FlacResultInUse}, {"wma", "sample.wma", WmaTags::WmaResultInUse},
        {"ogg", "sample.opus", OggTags::OggResultInUse},    {"ogg", "sample.ogg", OggTags::OggResultInUse},
    };
    test::TempDir covers;
    test::MakeImage(covers / "large.jpg", 800, 600, "-q:v 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.sample);
        test::TempDir dir;
        // A first save, not held, leaves the room that the second one, of a
        // tag of the same size, fills in place.
        const TSample s = Prepare(dir, c.type, c.sample, {{"Title", "Small A"}});
        ASSERT_EQ(wintest::RunWindowsInkstamp({wintest::WindowsPath(s.tags), wintest::WindowsPath(s.audio)}).exit_code,
                  0);
        test::WriteTagsFile(s.tags, c.type, {{"Title", "Small B"}});
        const unsigned long inode = test::Inode(s.audio);
        {
            wintest::THeldFile reader(s.audio, "r", "rwd");
            const auto run = wintest::RunWindowsInkstamp({wintest::WindowsPath(s.tags), wintest::WindowsPath(s.audio)});
            EXPECT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
        }
        EXPECT_EQ(test::Inode(s.audio), inode) << "not written in place";
        EXPECT_NE(::testing::PrintToString(test::MutagenLines(s.audio)).find("Small B"), std::string::npos);

        test::WriteTagsFile(s.tags, c.type,
                            {{"Title", "Large"}, {"Cover", wintest::WindowsPath(covers / "large.jpg")}});
        const auto before = test::ReadFileBytes(s.audio);
        test::RunResult run;
        {
            wintest::THeldFile reader(s.audio, "r", "rwd");
            run = wintest::RunWindowsInkstamp({wintest::WindowsPath(s.tags), wintest::WindowsPath(s.audio)});
        }
        EXPECT_EQ(run.exit_code, 4);
        ASSERT_FALSE(run.lines.empty()) << run.err;
        EXPECT_EQ(run.lines.back(), "Error: Error code is " + std::to_string(c.rewrite_code));
        EXPECT_EQ(test::ReadFileBytes(s.audio), before);
        EXPECT_EQ(test::FileNames(dir.Path()), (std::set<std::string>{c.sample, "t.ini"}))
            << "a temporary file was left";
    }
}

}  // namespace
