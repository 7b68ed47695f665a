// Text through the Windows inkstamp: paths with characters from outside the
// ANSI code page and beyond U+FFFF reach the files and come back whole in
// the console lines (UTF-8 when the output is redirected, as here), and a
// tags file without a byte-order mark is read in the ANSI code page
// (Windows-1252 under the tests' Wine), unless its bytes are well-formed
// UTF-8 beyond ASCII, as Notepad saves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "HeldFile.h"
#include "WineSession.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Each kind saves through a temporary file here (the cover is larger than
// any room the samples have), so that its name, made from the audio file's,
// has the same characters.
TEST(Text, NonAsciiPathsReachTheFilesAndTheConsole) {
    const struct {
        const char* type;
        const char* sample;
    } cases[] = {{"id3v2", "sample.mp3"}, {"flac", "sample.flac"}, {"mp4", "sample.m4a"}, {"ogg", "sample.opus"}};
    test::TempDir root;
    const std::string dir = root / "dossier é 日本 🎵";
    std::filesystem::create_directory(dir);
    const std::string cover = dir + "/pochette é 日本 🎵.jpg";
    test::MakeImage(cover, 800, 600, "-q:v 1");
    const std::string cover_digest = "sha256=" + test::Sha256(cover);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = "chanson é 日本 🎵" + std::filesystem::path(c.sample).extension().string();
        const std::string audio = dir + "/" + name;
        test::CopyFile(test::SamplePath(c.sample), audio);
        const std::string tags = test::WriteTagsFile(dir + "/étiquettes 🎵.ini", c.type,
                                                     {{"Title", "Chemins"}, {"Cover", wintest::WindowsPath(cover)}},
                                                     test::TagsFileMark::Utf8);
        const auto run = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
        EXPECT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
        EXPECT_TRUE(AnyLineHas(run.lines, "Reading tags from étiquettes 🎵.ini and writing to " + name));
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "Saved to file: " + wintest::WindowsPath(audio));
        const auto fields = test::MutagenLines(audio);
        EXPECT_TRUE(AnyLineHas(fields, "Chemins"));
        EXPECT_TRUE(AnyLineHas(fields, cover_digest));
        EXPECT_FALSE(test::HasTemporaryFileBeside(audio));
    }

    // The error lines and an exception's message carry the paths whole.
    const std::string missing = dir + "/absent é 日本 🎵.mp3";
    const std::string tags = dir + "/étiquettes 🎵.ini";
    const auto absent = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(missing)});
    EXPECT_EQ(absent.exit_code, 3);
    EXPECT_EQ(absent.lines.back(), "Error: Cannot find output file: " + wintest::WindowsPath(missing));

    const std::string audio = dir + "/chanson é 日本 🎵.mp3";
    test::WriteTagsFile(tags, "id3v2", {{"Title", "T"}, {"Cover", wintest::WindowsPath(cover)}},
                        test::TagsFileMark::Utf8);
    test::RunResult held_cover;
    {
        wintest::THeldFile writer(cover, "rw", "-");
        held_cover = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
    }
    EXPECT_EQ(held_cover.exit_code, 2147483647 & 0xFF);
    const std::string open_error = "EFOpenError: Cannot open file \"" + wintest::WindowsPath(cover) + "\". ";
    ASSERT_FALSE(held_cover.lines.empty());
    EXPECT_EQ(held_cover.lines.back().substr(0, open_error.size()), open_error);
    EXPECT_GT(held_cover.lines.back().size(), open_error.size()) << "no system error text";
}

// "Café € “quoted” œ" in Windows-1252: the bytes that differ from Latin-1
// (€ 0x80, “ 0x93, ” 0x94, œ 0x9C) tell that code page from the others.
TEST(Text, TagsFileWithoutAMarkIsReadInTheAnsiCodePage) {
    const std::string ansi = "Caf\xE9 \x80 \x93quoted\x94 \x9C";
    const std::string unicode = "Café € “quoted” œ";
    for (const auto& [type, sample] : {std::pair{"id3v2", "sample.mp3"}, std::pair{"flac", "sample.flac"}}) {
        SCOPED_TRACE(type);
        test::TempDir dir;
        const std::string audio = dir / sample, marked = dir / (std::string("marked-") + sample);
        test::CopyFile(test::SamplePath(sample), audio);
        test::CopyFile(test::SamplePath(sample), marked);
        const std::string tags = test::WriteTagsFile(dir / "ansi.ini", type, {{"Title", ansi}, {"Artist", ansi + "!"}});
        const auto run = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(audio)});
        ASSERT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
        const auto fields = test::MutagenLines(audio);
        EXPECT_TRUE(AnyLineHas(fields, "\t" + unicode)) << ::testing::PrintToString(fields);
        EXPECT_TRUE(AnyLineHas(fields, "\t" + unicode + "!"));

        // The same text in a UTF-8 file with its mark gives the same file.
        const std::string utf8 = test::WriteTagsFile(
            dir / "utf8.ini", type, {{"Title", unicode}, {"Artist", unicode + "!"}}, test::TagsFileMark::Utf8);
        ASSERT_EQ(wintest::RunWindowsInkstamp({wintest::WindowsPath(utf8), wintest::WindowsPath(marked)}).exit_code, 0);
        EXPECT_TRUE(test::ReadFileBytes(marked) == test::ReadFileBytes(audio));
    }
}

// Notepad saves UTF-8 without a mark: such a file gives the same tag as the
// same text with its mark, and a cover named outside the code page is found.
TEST(Text, TagsFileInUtf8WithoutAMarkIsReadAsUtf8) {
    const std::string title = "Café Müller";
    test::TempDir dir;
    const std::string cover = dir / "カバー.jpg";
    test::MakeImage(cover, 800, 600, "-q:v 1");
    for (const auto& [type, sample] : {std::pair{"id3v2", "sample.mp3"}, std::pair{"flac", "sample.flac"}}) {
        SCOPED_TRACE(type);
        const std::string audio = dir / sample, marked = dir / (std::string("marked-") + sample);
        test::CopyFile(test::SamplePath(sample), audio);
        test::CopyFile(test::SamplePath(sample), marked);
        const test::TagValues values = {{"Title", title}, {"Cover", wintest::WindowsPath(cover)}};
        const std::string plain = test::WriteTagsFile(dir / "notepad.ini", type, values);
        const auto run = wintest::RunWindowsInkstamp({wintest::WindowsPath(plain), wintest::WindowsPath(audio)});
        ASSERT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
        const auto fields = test::MutagenLines(audio);
        EXPECT_TRUE(AnyLineHas(fields, "\t" + title)) << ::testing::PrintToString(fields);
        EXPECT_TRUE(AnyLineHas(fields, "sha256=" + test::Sha256(cover)));

        const std::string utf8 = test::WriteTagsFile(dir / "marked.ini", type, values, test::TagsFileMark::Utf8);
        ASSERT_EQ(wintest::RunWindowsInkstamp({wintest::WindowsPath(utf8), wintest::WindowsPath(marked)}).exit_code, 0);
        EXPECT_TRUE(test::ReadFileBytes(marked) == test::ReadFileBytes(audio));
    }
}

}  // namespace
