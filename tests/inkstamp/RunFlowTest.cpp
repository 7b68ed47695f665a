// The tag writer's console lines and exit codes, from the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/FileStream.h"
#include "WmaTags/WmaTag.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// Compared line by line with the start of the program's output, so a change to the program's
// banner must be made here too.
const std::vector<std::string> kBanner{
    "inkstamp - 0.1 Beta - Copyright (c) 2026 the inkstamp developers. All rights reserved.",
    "Tool to write tags to audio files.",
    "Tag-format components: the inkstamp project's own tag libraries (see README.md).",
    "Usage: inkstamp.exe tagsinifile.ini filetowritetags",
    "",
};

// Checks the banner and the silent error stream on behalf of its callers, then returns only the
// lines that follow. The checks are EXPECTs because gtest's ASSERT macros cannot be used in a
// function that returns a value.
std::vector<std::string> AfterBanner(const test::RunResult& r) {
    EXPECT_GE(r.lines.size(), kBanner.size());
    EXPECT_TRUE(std::equal(kBanner.begin(), kBanner.end(), r.lines.begin()));
    EXPECT_EQ(r.err, "");  // nothing ever goes to the error stream
    return {r.lines.begin() + static_cast<long>(std::min(kBanner.size(), r.lines.size())), r.lines.end()};
}

}  // namespace

// The count in the message leaves out the program name: no arguments give (0), three give (3). Too
// many arguments get the same wording as too few, and this usage line names tagsfile.txt where the
// banner has tagsinifile.ini.
TEST(RunFlow, ArgumentCountOtherThanTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a"}, {"a", "b", "c"}}) {
        const auto r = test::RunInkstamp(args);
        EXPECT_EQ(AfterBanner(r),
                  (std::vector<std::string>{"Error: Not enough parameters (" + std::to_string(args.size()) + ").",
                                            "Usage: inkstamp.exe tagsfile.txt filetowritetags"}));
        EXPECT_EQ(r.exit_code, 1);
    }
}

// The tags file is checked before the audio file, with exit code 2 for the first and 3 for the
// second. The opening line shows bare file names, while the error line shows the full path.
TEST(RunFlow, MissingFilesAreReportedWithFullPaths) {
    test::TempDir dir;
    const std::string tags = dir / "tags.ini", audio = dir / "song.mp3";

    auto r = test::RunInkstamp({tags, audio});  // both missing: only the tags file is named
    EXPECT_EQ(AfterBanner(r), (std::vector<std::string>{"Reading tags from tags.ini and writing to song.mp3",
                                                        "Error: Cannot find tag file: " + tags}));
    EXPECT_EQ(r.exit_code, 2);

    // With the tags file in place, the same arguments now get as far as the check of the audio
    // file.
    test::WriteTagsFile(tags, "apev2");
    r = test::RunInkstamp({tags, audio});
    EXPECT_EQ(AfterBanner(r), (std::vector<std::string>{"Reading tags from tags.ini and writing to song.mp3",
                                                        "Error: Cannot find output file: " + audio}));
    EXPECT_EQ(r.exit_code, 3);

    r = test::RunInkstamp({dir.Path(), tags});  // a folder is not a tags file
    EXPECT_EQ(r.exit_code, 2);
    r = test::RunInkstamp({tags, dir.Path()});  // nor an audio file
    EXPECT_EQ(r.exit_code, 3);
}

TEST(RunFlow, TypesThatWriteNothingLeaveTheFileAlone) {
    test::TempDir dir;
    const std::string tags = dir / "t.ini", audio = dir / "a.mp3";
    test::WriteFileText(audio, "not really audio");
    // The expected lines leave out the "Reading tags" line, which is checked separately. A type
    // without a writer ends quietly with exit code 0, whereas WMA reaches the save and fails there
    // with 4.
    struct Case {
        const char* type;
        std::vector<std::string> lines;
        int exit_code;
    } cases[] = {
        {"vorbis", {}, 0},
        {"", {}, 0},
        // Not an ASF file: the save says so and writes nothing.
        {"WMA",
         {"Tag type to write is WMA.", "Starting to write tags.", "Saving to file.", "Error saving to file: " + audio,
          "Error: Error code is " + std::to_string(WmaTags::WmaResultNotAsf)},
         4},
    };
    for (const auto& c : cases) {
        test::WriteTagsFile(tags, c.type, {{"Title", "x"}});
        const auto r = test::RunInkstamp({tags, audio});
        auto lines = AfterBanner(r);
        // Stops the test here on empty output, because front() and begin() + 1 below need at least
        // one line.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Reading tags from t.ini and writing to a.mp3");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.lines) << c.type;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.type;
        // The text written above is 16 bytes long, so a tag added to the file would show as a
        // larger size.
        EXPECT_EQ(test::ReadFileBytes(audio).size(), 16u);
    }
}

TEST(RunFlow, ExceptionIsReportedAsOneLineWithItsKind) {
    test::TempDir dir;
    const std::string tags = dir / "t.ini", audio = dir / "a.mp3";
    test::WriteTagsFile(tags, "apev2");
    // The audio file has to exist, or the run would end with exit code 3 before this error could
    // show.
    test::WriteFileText(audio, "x");
    // Another process of ours is writing the tags file: it cannot be opened.
    Platform::TFileStream writer(tags, Platform::FileOpenMode::Exclusive);
    // The writer lives until the end of the test, so its exclusive hold on the tags file covers
    // the whole run.
    const auto r = test::RunInkstamp({tags, audio});
    const auto lines = AfterBanner(r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "EFOpenError: Cannot open file \"" + tags + "\". The file is in use by another process.");
    // A process passes only the low eight bits of its exit status to its parent, so 2147483647
    // arrives as 255.
    EXPECT_EQ(r.exit_code, 2147483647 & 0xFF);
}

TEST(RunFlow, TypeChoosesTheBranchInAnyLetterCase) {
    test::TempDir dir;
    const std::string tags = dir / "t.ini", audio = dir / "a.mp3";
    test::CopyFile(test::SamplePath("sample.mp3"), audio);
    for (const char* type : {"ID3V2", "Id3v2"}) {
        test::WriteTagsFile(tags, type, {{"Title", "x"}});
        const auto r = test::RunInkstamp({tags, audio});
        const auto lines = AfterBanner(r);
        ASSERT_GE(lines.size(), 2u);
        // The console shows the program's own spelling of the type, not the one in the tags file.
        // The second pass saves over the tag that the first one wrote.
        EXPECT_EQ(lines[1], "Tag type to write is ID3v2.") << type;
        EXPECT_EQ(r.exit_code, 0) << type;
    }
}

TEST(RunFlow, APipeAsAudioFileIsRefusedWithoutWaiting) {
    test::TempDir dir;
    const std::string tags = dir / "t.ini", pipe = dir / "a.mp3";
    // Opening a pipe for reading normally blocks until a writer turns up, and none does here, so a
    // run that opened it plainly would hang. Mode 0600 lets the owner read and write, so
    // permissions are not what refuses it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const char* type : {"apev2", "id3v2", "flac"}) {
        test::WriteTagsFile(tags, type, {{"Title", "x"}});
        const auto r = test::RunInkstamp({tags, pipe});
        EXPECT_NE(r.exit_code, 0) << type;
        EXPECT_EQ(r.err, "") << type;
    }
}
