// The README's worked shell examples ("Running over a library from a
// script") run as they stand, over a small library made here, with the
// Release programs on the PATH: each prints a line for what went wrong and
// nothing for what went right.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Install/ReleaseInstalls.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// The indented code blocks of the README's section, in their order.
std::vector<std::string> ScriptSectionBlocks() {
    std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const std::size_t begin = readme.find("\n## Running over a library from a script\n");
    EXPECT_NE(begin, std::string::npos);
    const std::size_t end = readme.find("\n## ", begin + 1);
    std::vector<std::string> blocks;
    std::string block;
    for (const std::string& line : test::SplitLines(readme.substr(begin, end - begin))) {
        if (line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (!block.empty()) {
            blocks.push_back(block);
            block.clear();
        }
    }
    if (!block.empty()) blocks.push_back(block);
    return blocks;
}

// The block run by sh over library in place of /music, with the Release
// programs first on the PATH; returns its output, one entry per line.
std::vector<std::string> RunOver(const std::string& block, const std::string& library) {
    std::string script = block;
    for (std::size_t at; (at = script.find("/music")) != std::string::npos;) script.replace(at, 6, library);
    const std::string path = test::kReleaseDir + "/inkstamp:" + test::kReleaseDir + "/lumafetch:/usr/bin:/bin";
    int status = -1;
    const std::string out = test::Shell(
        "cd " + test::Quote(library) + " && PATH=" + test::Quote(path) + " sh -c " + test::Quote(script), &status);
    EXPECT_EQ(status, 0) << out;
    auto lines = test::SplitLines(out);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(ReadmeScripts, TagAndExtractOverALibrary) {
    const auto blocks = ScriptSectionBlocks();
    ASSERT_EQ(blocks.size(), 2u) << "one example for inkstamp, one for lumafetch";
    test::TempDir library;
    const std::string cover = test::SamplePath("cover.jpg");
    const std::string good = library / "good", no_cover = library / "no cover", no_kind = library / "no kind",
                      not_audio = library / "not audio";
    for (const auto& folder : {good, no_cover, no_kind, not_audio}) test::MustRun("mkdir " + test::Quote(folder));
    test::CopyFile(test::SamplePath("sample.flac"), good + "/01.flac");
    test::WriteTagsFile(good + "/album.ini", "flac", {{"Title", "Good"}, {"Cover", cover}});
    // APEv2 (at the end of any file) says so when the cover is missing; the
    // values are still saved.
    test::CopyFile(test::SamplePath("sample.flac"), no_cover + "/01.flac");
    test::WriteTagsFile(no_cover + "/album.ini", "apev2", {{"Title", "T"}, {"Cover", library / "missing.jpg"}});
    test::CopyFile(test::SamplePath("sample.flac"), no_kind + "/01.flac");
    test::WriteTagsFile(no_kind + "/album.ini", "none", {{"Title", "T"}});
    test::WriteFileText(not_audio + "/01.flac", "not audio");
    test::WriteTagsFile(not_audio + "/album.ini", "flac", {{"Title", "T"}});

    const auto tagged = RunOver(blocks[0], library.Path());
    ASSERT_EQ(tagged.size(), 3u) << ::testing::PrintToString(tagged);
    EXPECT_EQ(tagged[0], no_cover + "/01.flac: Error: Not found image");
    EXPECT_EQ(tagged[1], no_kind + "/01.flac: the tags file names no tag kind");
    EXPECT_EQ(tagged[2].rfind(not_audio + "/01.flac: not saved, library code ", 0), 0u) << tagged[2];

    // Only the FLAC file of "good" holds a cover now.
    const auto extracted = RunOver(blocks[1], library.Path());
    EXPECT_EQ(test::ReadFileBytes(good + "/cover.jpg"), test::ReadFileBytes(cover));
    for (const auto& line : extracted) EXPECT_EQ(line.find(good), std::string::npos) << line;
}

}  // namespace
