// Paths beyond MAX_PATH: in a folder whose Windows path has more than 300
// characters, the Windows inkstamp rewrites every kind of file through its
// temporary file (and takes away a leftover of a killed run first), saves
// in place, and lumafetch extracts the cover into that folder, also when the
// program and its MediaInfo.dll lie in such a folder themselves. Wine does
// not hold short paths to MAX_PATH, so this shows that the long forms the
// programs hand to the system reach the files; that a short form would fail
// on Windows it cannot show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Platform/TemporaryFiles.h"
#include "WineSession.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// What the readers see of the tag: mutagen, and ape_items.py for APEv2.
std::vector<std::string> Fields(const std::string& path, const std::string& type) {
    if (type != "apev2") return test::MutagenLines(path);
    return test::SplitLines(
        test::Shell("/usr/bin/python3 " + test::Quote(test::ToolPath("ape_items.py")) + " " + test::Quote(path)));
}

// A folder under root whose Windows path has more than 300 characters.
std::string LongFolder(const test::TempDir& root) {
    std::string folder = root.Path();
    for (const char* part : {"Artist Name With Many Words", "Album Title (2024) [Deluxe Anniversary Edition]"}) {
        folder += "/" + std::string(part) + " " + std::string(100 - std::string(part).size() - 1, 'x');
    }
    folder += "/Disc 1 \xC3\xA9 " + std::string(100, 'y');
    fs::create_directories(folder);
    EXPECT_GT(wintest::WindowsPath(folder).size(), 300u);
    return folder;
}

TEST(LongPath, InkstampRewritesAndSavesInPlaceBeyondMaxPath) {
    const struct {
        const char* type;
        const char* sample;
    } cases[] = {
        {"apev2", "sample.mp3"}, {"id3v2", "sample.mp3"}, {"id3v2", "sample.wav"}, {"flac", "sample.flac"},
        {"mp4", "sample.m4a"},   {"ogg", "sample.opus"},  {"ogg", "sample.ogg"},   {"wma", "sample.wma"},
    };
    test::TempDir root;
    const std::string folder = LongFolder(root);
    const std::string cover = folder + "/front cover.jpg";
    // Larger than the room that any of the files has for its tag.
    test::MakeImage(cover, 800, 600, "-q:v 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.sample);
        const std::string audio =
            folder + "/01 - A Long Title Of A Song " + c.type + fs::path(c.sample).extension().string();
        test::CopyFile(test::SamplePath(c.sample), audio);
        const std::string leftover = Platform::TemporaryPathFor(audio);
        test::WriteFileText(leftover, "left by a killed run");
        const std::string tags = test::WriteTagsFile(folder + "/tags.ini", c.type,
                                                     {{"Title", "Far Away"}, {"Cover", wintest::WindowsPath(cover)}});
        const auto rewrite = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
        ASSERT_EQ(rewrite.exit_code, 0) << (rewrite.lines.empty() ? rewrite.err : rewrite.lines.back());
        EXPECT_EQ(rewrite.lines.back(), "Saved to file: " + wintest::WindowsPath(audio));
        const auto fields = Fields(audio, c.type);
        EXPECT_TRUE(AnyLineHas(fields, "Far Away")) << ::testing::PrintToString(fields);
        EXPECT_TRUE(AnyLineHas(fields, "sha256=" + test::Sha256(cover)));
        EXPECT_FALSE(test::HasTemporaryFileBeside(audio)) << "the leftover or the temporary file stayed";

        // The same tag with another title of the same length fits in place.
        test::WriteTagsFile(tags, c.type, {{"Title", "Far Near"}, {"Cover", wintest::WindowsPath(cover)}});
        const auto in_place = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
        ASSERT_EQ(in_place.exit_code, 0) << (in_place.lines.empty() ? in_place.err : in_place.lines.back());
        EXPECT_TRUE(AnyLineHas(Fields(audio, c.type), "Far Near"));
        EXPECT_FALSE(test::HasTemporaryFileBeside(audio));
        fs::remove(audio);
    }
}

TEST(LongPath, LumafetchExtractsBeyondMaxPathAndLoadsItsLibraryFromThere) {
    test::TempDir root;
    const std::string folder = LongFolder(root);
    const std::string audio = folder + "/01 - A Long Title Of A Song.flac";
    test::CopyFile(test::SamplePath("sample.flac"), audio);
    const std::string cover = folder + "/front.jpg";
    test::MakeImage(cover, 64, 48);
    const std::string tags = test::WriteTagsFile(folder + "/t.ini", "flac", {{"Cover", wintest::WindowsPath(cover)}});
    ASSERT_EQ(wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)}).exit_code, 0);

    // The program and its library from the build tree, then from a copy of
    // both in the long folder.
    const std::string programs = folder + "/programs";
    fs::create_directory(programs);
    for (const char* name : {"lumafetch.exe", "MediaInfo.dll"})
        test::CopyFile(wintest::WindowsBuildFile(name), programs + "/" + name);
    for (const std::string& exe : {wintest::WindowsBuildFile("lumafetch.exe"), programs + "/lumafetch.exe"}) {
        SCOPED_TRACE(exe);
        fs::remove(folder + "/extracted.jpg");
        const auto extract =
            wintest::RunUnderWine(exe, {"x", wintest::WindowsPath(audio), wintest::WindowsPath(folder + "/extracted")});
        ASSERT_EQ(extract.exit_code, 0) << (extract.lines.empty() ? extract.err : extract.lines.back());
        EXPECT_EQ(extract.lines.back(), "Saving image file as extracted.jpg.")
            << ::testing::PrintToString(extract.lines);
        EXPECT_EQ(test::ReadFileBytes(folder + "/extracted.jpg"), test::ReadFileBytes(cover));
        EXPECT_FALSE(test::HasTemporaryFileBeside(folder + "/extracted.jpg"));
        const auto kind = wintest::RunUnderWine(exe, {"x", wintest::WindowsPath(audio)});
        ASSERT_FALSE(kind.lines.empty());
        EXPECT_EQ(kind.lines.back(), "jpg");
    }
}

}  // namespace
