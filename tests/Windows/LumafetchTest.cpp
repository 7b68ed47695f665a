// The Windows lumafetch under Wine, with the MediaInfo.dll cross-built beside
// it: it extracts from every kind of file that inkstamp tags the cover that
// the Linux build extracts, byte for byte and with the same lines, and
// without the library in its folder it ends with exit code 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "HeldFile.h"
#include "WineSession.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

test::RunResult RunWindowsLumafetch(const Lines& args) {
    return wintest::RunUnderWine(wintest::WindowsBuildFile("lumafetch.exe"), args);
}

// The lines with each Linux path that they name in place of the Windows path
// that the other run was given.
Lines WithPaths(Lines lines, const std::vector<std::pair<std::string, std::string>>& paths) {
    for (std::string& line : lines)
        for (const auto& [from, to] : paths)
            if (const auto at = line.find(from); at != std::string::npos) line.replace(at, from.size(), to);
    return lines;
}

TEST(Lumafetch, ExtractsTheCoversThatTheLinuxBuildExtracts) {
    const struct {
        const char* type;
        const char* file;
        const char* ffmpeg_options;
    } cases[] = {
        {"apev2", "a.mp3", "-c:a libmp3lame"}, {"id3v2", "b.mp3", "-c:a libmp3lame"},
        {"id3v2", "c.wav", "-c:a pcm_s16le"},  {"id3v2", "d.aiff", "-c:a pcm_s16be"},
        {"mp4", "e.m4a", "-c:a aac"},          {"alac", "f.m4a", "-c:a alac"},
        {"flac", "g.flac", "-c:a flac"},       {"flac", "h.oga", "-c:a flac -f ogg"},
        {"ogg", "i.opus", "-c:a libopus"},     {"ogg", "j.ogg", "-c:a libvorbis"},
        {"wma", "k.wma", "-c:a wmav2"},
    };
    test::TempDir dir;
    // A small JPEG, which MediaInfo gives, and a PNG of noise of about 200 KB,
    // larger than some of MediaInfo's readers take whole.
    test::MakeImage(dir / "small.jpg", 64, 48);
    test::MustRun("ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:s=300x300,noise=alls=100:allf=t -frames:v 1 " +
                  test::Quote(dir / "large.png"));
    for (const auto& c : cases) {
        for (const std::string cover : {"small.jpg", "large.png"}) {
            SCOPED_TRACE(std::string(c.type) + " " + c.file + " " + cover);
            const std::string audio = dir / (cover + "-" + c.file);
            test::MakeAudio(audio, c.ffmpeg_options);
            const auto tagged = test::RunInkstamp(
                {test::WriteTagsFile(dir / "t.ini", c.type, {{"Title", "Cover"}, {"Cover", dir / cover}}), audio});
            ASSERT_EQ(tagged.exit_code, 0);

            std::filesystem::remove_all(dir / "linux");
            std::filesystem::remove_all(dir / "windows");
            std::filesystem::create_directory(dir / "linux");
            std::filesystem::create_directory(dir / "windows");
            const auto linux = test::RunProgram(LUMAFETCH_EXE, {"x", audio, dir / "linux/cover"});
            const auto windows =
                RunWindowsLumafetch({"x", wintest::WindowsPath(audio), wintest::WindowsPath(dir / "windows/cover")});
            EXPECT_EQ(windows.exit_code, 0);
            EXPECT_EQ(windows.lines, WithPaths(linux.lines, {{audio, wintest::WindowsPath(audio)},
                                                             {dir / "linux", wintest::WindowsPath(dir / "windows")}}));
            const std::string extension = std::filesystem::path(cover).extension().string();
            EXPECT_EQ(test::FileNames(dir / "windows"), std::set<std::string>{"cover" + extension});
            EXPECT_TRUE(test::ReadFileBytes(dir / ("windows/cover" + extension)) == test::ReadFileBytes(dir / cover))
                << "another picture than the one written";

            const auto kind = RunWindowsLumafetch({"x", wintest::WindowsPath(audio)});
            EXPECT_EQ(kind.lines, test::RunProgram(LUMAFETCH_EXE, {"x", audio}).lines);
        }
    }
}

// The program alone in a folder: it loads MediaInfo from its own folder
// only, and a file of the library's name that is no library is no better.
TEST(Lumafetch, WithoutTheLibraryInItsFolderEndsWithExitCode1) {
    test::TempDir dir;
    const std::string program = dir / "lumafetch.exe";
    test::CopyFile(wintest::WindowsBuildFile("lumafetch.exe"), program);
    test::CopyFile(test::SamplePath("sample.mp3"), dir / "song.mp3");
    const Lines expected = {"Error: Cannot load mediainfo.dll.", "Exiting."};
    const std::string song = wintest::WindowsPath(dir / "song.mp3");
    for (const bool fake : {false, true}) {
        if (fake) test::WriteFileText(dir / "mediainfo.dll", "not a library");
        for (const Lines& args : {Lines{"x", song, wintest::WindowsPath(dir / "cover")}, Lines{"x", song}, Lines{}}) {
            SCOPED_TRACE(::testing::PrintToString(args) + (fake ? " beside a file that is no library" : ""));
            const auto run = wintest::RunUnderWine(program, args);
            EXPECT_EQ(run.lines, expected);
            EXPECT_EQ(run.exit_code, 1);
        }
    }
    EXPECT_EQ(test::FileNames(dir.Path()), (std::set<std::string>{"lumafetch.exe", "mediainfo.dll", "song.mp3"}));
}

// Another program that holds the file: one that writes it and lets others
// read (a tag editor) does not keep lumafetch from the cover, also where
// MediaInfo gives only part of a large picture and lumafetch reads it
// itself; one that lets nobody in makes both modes say that the file is in
// use, not that it has no cover.
TEST(Lumafetch, AFileThatAnotherProgramHoldsIsReadBesideItOrSaidToBeInUse) {
    const struct {
        const char* type;
        const char* file;
        const char* ffmpeg_options;
    } cases[] = {
        {"id3v2", "b.mp3", "-c:a libmp3lame"}, {"mp4", "e.m4a", "-c:a aac"},   {"flac", "g.flac", "-c:a flac"},
        {"ogg", "i.opus", "-c:a libopus"},     {"wma", "k.wma", "-c:a wmav2"},
    };
    test::TempDir dir;
    test::MustRun("ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:s=300x300,noise=alls=100:allf=t -frames:v 1 " +
                  test::Quote(dir / "large.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.file);
        const std::string audio = dir / c.file;
        test::MakeAudio(audio, c.ffmpeg_options);
        ASSERT_EQ(test::RunInkstamp({test::WriteTagsFile(dir / "t.ini", c.type, {{"Cover", dir / "large.png"}}), audio})
                      .exit_code,
                  0);
        const std::string song = wintest::WindowsPath(audio), base = wintest::WindowsPath(dir / "cover");
        std::filesystem::remove(dir / "cover.png");
        {
            wintest::THeldFile editor(audio, "rw", "r");
            const auto run = RunWindowsLumafetch({"x", song, base});
            ASSERT_FALSE(run.lines.empty());
            EXPECT_EQ(run.lines.back(), "Saving image file as cover.png.");
            EXPECT_TRUE(test::ReadFileBytes(dir / "cover.png") == test::ReadFileBytes(dir / "large.png"));
            EXPECT_EQ(RunWindowsLumafetch({"x", song}).lines.back(), "png");
        }
        std::filesystem::remove(dir / "cover.png");
        {
            wintest::THeldFile locker(audio, "rw", "-");
            const std::string in_use = "Error: Cannot open file \"" + song + "\". ";
            for (const Lines& args : {Lines{"x", song, base}, Lines{"x", song}}) {
                SCOPED_TRACE(args.size() == 3 ? "extract" : "kind");
                const auto run = RunWindowsLumafetch(args);
                EXPECT_EQ(run.exit_code, 0);
                // Kind mode ends with its kind line, empty here.
                const bool kind = args.size() == 2;
                ASSERT_GE(run.lines.size(), kind ? 2u : 1u);
                if (kind) EXPECT_EQ(run.lines.back(), "");
                const std::string& error = run.lines[run.lines.size() - (kind ? 2 : 1)];
                EXPECT_EQ(error.substr(0, in_use.size()), in_use);
                EXPECT_GT(error.size(), in_use.size()) << "no system text";
            }
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "cover.png"));
    }
}

}  // namespace
