// Every console line and exit status of lumafetch, run as a program: modes,
// usage, missing files and folders, covers it cannot name, output that cannot
// be written, and a MediaInfo library that is missing or unusable.
#include <gtest/gtest.h>

#include <filesystem>

#include "LumafetchFixtures.h"
#include "Platform/TemporaryFiles.h"

namespace {

using lumatest::RunLumafetch;
using lumatest::WithBanner;
using Lines = std::vector<std::string>;

// The sources and covers are built once in the suite folder and only read afterwards. What a test
// writes goes under out_, which has to start empty, because several tests end by checking that
// nothing, or exactly one name, is in it.
class LumafetchCommandLine : public lumatest::LumafetchSuite {
protected:
    static void SetUpTestSuite() {
        MakeSuiteFolder();
        // Order matters here: the WAV file and the three covers are inputs of the MakeCoveredAudio
        // calls, so they must exist before those run.
        lumatest::MakeWav(Path("plain.wav"));
        test::MakeImage(Path("cover.jpg"), 64, 48);
        test::MakeImage(Path("cover.gif"), 32, 32);
        test::MakeImage(Path("cover.bmp"), 32, 32);
        const std::string mp3 = "-c:a libmp3lame -id3v2_version 3";
        lumatest::MakeCoveredAudio(Path("plain.wav"), Path("cover.jpg"), mp3, Path("jpeg.mp3"));
        lumatest::MakeCoveredAudio(Path("plain.wav"), Path("cover.gif"), mp3, Path("gif.mp3"));
        lumatest::MakeCoveredAudio(Path("plain.wav"), Path("cover.bmp"), mp3, Path("bmp.mp3"));
    }
    // Length of the cover as padded Base64: each started group of three bytes gives four
    // characters. The + 2 rounds up, so 100 bytes give 102 / 3 = 34 groups and 136 characters, as
    // do 102 bytes, while 103 bytes give 140.
    static std::size_t CoverTextLength() { return (test::FileSize(Path("cover.jpg")) + 2) / 3 * 4; }
};

TEST_F(LumafetchCommandLine, WrongArgumentCountsShowUsage) {
    // The counts on both sides of the two accepted ones, 2 and 3, are tried. The number in the
    // message leaves out the program's own name, so an empty list is reported as 0.
    for (const Lines& args : {Lines{}, Lines{"a"}, Lines{"a", "b", "c", "d"}, Lines{"a", "b", "c", "d", "e"}}) {
        const auto run = RunLumafetch(args);
        EXPECT_EQ(run.lines, WithBanner({"Error: Wrong parameter count. (" + std::to_string(args.size()) + ").",
                                         "Usage to extract artwork : lumafetch.exe sourceaudiofile basefilename",
                                         "Usage to get artwork kind: lumafetch.exe sourceaudiofile", ""}));
        // A usage error still exits with 0, as do the other reported errors in these tests; status
        // 1 is expected only when the library cannot be loaded.
        EXPECT_EQ(run.exit_code, 0);
    }
}

TEST_F(LumafetchCommandLine, ExtractSavesTheCoverUnderTheBaseName) {
    // The first argument is a mere label that does not show up in the output. The source comes
    // second and the base name third, and the destination line shows just the folder part of the
    // latter.
    const auto run = RunLumafetch({"label", Path("jpeg.mp3"), out_ / "cover"});
    EXPECT_EQ(run.lines,
              WithBanner({"Source     : " + Path("jpeg.mp3"), "Destination: " + out_.Path(), "Starting process.",
                          "Length of artwork data is " + std::to_string(CoverTextLength()) + ".",
                          "Saving image file as cover.jpg."}));
    EXPECT_EQ(run.exit_code, 0);
    // Comparing all bytes proves that the picture is passed through as it was embedded, not
    // encoded again.
    EXPECT_EQ(test::ReadFileBytes(out_ / "cover.jpg"), test::ReadFileBytes(Path("cover.jpg")));
    EXPECT_EQ(test::FileNames(out_.Path()), std::set<std::string>{"cover.jpg"});  // no temporary file left
}

TEST_F(LumafetchCommandLine, PathsOutsideAsciiReachMediaInfo) {
    std::filesystem::create_directory(out_ / "földer");
    // The letters outside ASCII stand in the folder, the source name and the base name, so
    // reading, the folder check, the console line and the saved file are all tried with them.
    const std::string audio = out_ / "földer/sörce ü.mp3";
    test::CopyFile(Path("jpeg.mp3"), audio);
    const auto run = RunLumafetch({"x", audio, out_ / "földer/cövers"});
    EXPECT_EQ(run.lines.back(), "Saving image file as cövers.jpg.");
    EXPECT_EQ(test::ReadFileBytes(out_ / "földer/cövers.jpg"), test::ReadFileBytes(Path("cover.jpg")));
}

TEST_F(LumafetchCommandLine, ExistingOutputIsReplacedAndAnExtensionIsNotTakenForOne) {
    test::WriteFileText(out_ / "cover.jpg.jpg", "an older and longer file that must be replaced whole");
    // The kind is appended to whatever base name is given, so cover.jpg becomes cover.jpg.jpg.
    const auto run = RunLumafetch({"label", Path("jpeg.mp3"), out_ / "cover.jpg"});
    EXPECT_EQ(run.lines.back(), "Saving image file as cover.jpg.jpg.");
    EXPECT_EQ(test::ReadFileBytes(out_ / "cover.jpg.jpg"), test::ReadFileBytes(Path("cover.jpg")));
}

TEST_F(LumafetchCommandLine, KindModePrintsOnlyTheKind) {
    const auto run = RunLumafetch({"label", Path("jpeg.mp3")});
    EXPECT_EQ(run.lines, WithBanner({"jpg"}));
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(LumafetchCommandLine, SourceAndBaseNameAloneSelectKindModeOnTheBaseName) {
    // Two arguments are read as label and source. The existing jpeg.mp3 is therefore taken for the
    // label, and the program looks for a source at out_/cover, which is not there.
    const auto run = RunLumafetch({Path("jpeg.mp3"), out_ / "cover"});
    EXPECT_EQ(run.lines, WithBanner({"Error: Can't find source[2]: " + (out_ / "cover")}));
    EXPECT_TRUE(test::FileNames(out_.Path()).empty());
}

TEST_F(LumafetchCommandLine, MissingSourceAndFolderAreReported) {
    // The number in brackets tells the mode: source[1] appears with three arguments, source[2]
    // with two. These checks come before any "Source" or "Starting process." line, so the error is
    // all that follows the banner.
    const struct {
        Lines args;
        std::string line;
    } cases[] = {
        {{"x", Path("none.mp3"), out_ / "cover"}, "Error: Can't find source[1]: " + Path("none.mp3")},
        {{"x", Path("none.mp3")}, "Error: Can't find source[2]: " + Path("none.mp3")},
        {{"x", out_.Path()}, "Error: Can't find source[2]: " + out_.Path()},  // a folder is no source
        {{"x", Path("jpeg.mp3"), out_ / "missing/cover"}, "Error: Can't find output folder " + (out_ / "missing")},
        // Without a folder part there is no folder to find.
        {{"x", Path("jpeg.mp3"), "cover"}, "Error: Can't find output folder "},
    };
    for (const auto& c : cases) {
        const auto run = RunLumafetch(c.args);
        EXPECT_EQ(run.lines, WithBanner({c.line})) << c.args[1];
        EXPECT_EQ(run.exit_code, 0);
    }
    EXPECT_TRUE(test::FileNames(out_.Path()).empty());
}

TEST_F(LumafetchCommandLine, FileWithoutCoverGivesEmptyArtworkOrAnEmptyKind) {
    // A source without a cover passes the argument checks, so the opening lines appear before the
    // error. Kind mode reports the same case as an empty line instead of an error.
    const auto extract = RunLumafetch({"x", Path("plain.wav"), out_ / "cover"});
    EXPECT_EQ(extract.lines, WithBanner({"Source     : " + Path("plain.wav"), "Destination: " + out_.Path(),
                                         "Starting process.", "Error: Artwork data is empty."}));
    EXPECT_EQ(extract.exit_code, 0);
    EXPECT_EQ(RunLumafetch({"x", Path("plain.wav")}).lines, WithBanner({""}));
    EXPECT_TRUE(test::FileNames(out_.Path()).empty());
}

TEST_F(LumafetchCommandLine, CoverNeitherJpegNorPngIsNamedNothingAndNotSaved) {
    for (const std::string kind : {"gif", "bmp"}) {
        const std::string audio = Path(kind + ".mp3");
        // Same Base64 length as in CoverTextLength, here for the cover of this kind. The length is
        // reported even though the picture is not saved afterwards.
        const auto length = (test::FileSize(Path("cover." + kind)) + 2) / 3 * 4;
        const auto run = RunLumafetch({"x", audio, out_ / "cover"});
        EXPECT_EQ(run.lines,
                  WithBanner({"Source     : " + audio, "Destination: " + out_.Path(), "Starting process.",
                              "Length of artwork data is " + std::to_string(length) + ".", "Saving image file as ."}));
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(RunLumafetch({"x", audio}).lines, WithBanner({""}));
    }
    EXPECT_TRUE(test::FileNames(out_.Path()).empty());
}

// A JPEG 2000 image begins with three zero bytes, as a PICTURE block does; it
// is still a cover of another kind, not a cut block.
TEST_F(LumafetchCommandLine, JpegTwoThousandCoverIsNamedNothingAndNotSaved) {
    const std::string picture = out_ / "cover.jp2";
    test::MustRun("convert -size 32x32 xc:red " + test::Quote(picture));
    // A JP2 file opens with a box length of 12, that is 00 00 00 0C. The check makes sure that
    // convert wrote this container, since the test depends on the three leading zeros.
    ASSERT_EQ(test::ReadFileBytes(picture).at(3), 0x0C);
    const std::string audio = out_ / "jp2.flac";
    test::MustRun("flac -s -f " + test::Quote(Path("plain.wav")) + " -o " + test::Quote(audio));
    // The fields of the specification are picture type 3, the MIME type, an empty description,
    // width x height x depth, and the file to import.
    test::MustRun("metaflac " + test::Quote("--import-picture-from=3|image/jp2||32x32x24|" + picture) + " " +
                  test::Quote(audio));
    // The picture and the audio file already lie in out_, so the output gets a folder of its own
    // that can be checked for being empty.
    std::filesystem::create_directory(out_ / "out");
    const auto run = RunLumafetch({"x", audio, out_ / "out/cover"});
    const auto length = (test::FileSize(picture) + 2) / 3 * 4;
    EXPECT_EQ(run.lines,
              WithBanner({"Source     : " + audio, "Destination: " + (out_ / "out"), "Starting process.",
                          "Length of artwork data is " + std::to_string(length) + ".", "Saving image file as ."}));
    EXPECT_EQ(RunLumafetch({"x", audio}).lines, WithBanner({""}));
    EXPECT_TRUE(test::FileNames(out_ / "out").empty());
}

TEST_F(LumafetchCommandLine, OutputThatCannotBeWrittenIsReportedAsAnException) {
    // /proc exists but takes no new files, for root too.
    const auto run = RunLumafetch({"x", Path("jpeg.mp3"), "/proc/cover"});
    // Three banner lines, the five lines of a normal extraction and the exception make nine. The
    // assertion also guards the fixed indexes below.
    ASSERT_EQ(run.lines.size(), 9u);
    EXPECT_EQ(run.lines[7], "Saving image file as cover.jpg.");
    // The error names the temporary file, as that is created first. The expected path is computed
    // in the test's process, so TemporaryPathFor must give the same result there as in the
    // program.
    EXPECT_EQ(run.lines[8], "EFCreateError: Cannot create file \"" + Platform::TemporaryPathFor("/proc/cover.jpg") +
                                "\". No such file or directory");
    EXPECT_EQ(run.exit_code, 0);

    // A folder in the way of the output file is left as it was.
    std::filesystem::create_directory(out_ / "cover.jpg");
    test::WriteFileText(out_ / "cover.jpg/keep", "x");
    const auto blocked = RunLumafetch({"x", Path("jpeg.mp3"), out_ / "cover"});
    // Here the temporary file can be written and the failure comes only when it is to take the
    // place of cover.jpg. The file lists below show that it is removed again and that the folder
    // keeps its content.
    EXPECT_EQ(blocked.lines.back(), "EWriteError: Cannot replace file: Is a directory");
    EXPECT_EQ(blocked.exit_code, 0);
    EXPECT_EQ(test::FileNames(out_.Path()), std::set<std::string>{"cover.jpg"});
    EXPECT_EQ(test::FileNames(out_ / "cover.jpg"), std::set<std::string>{"keep"});
}

// The program alone in a folder: MediaInfo is installed system-wide, yet the
// program loads it only from its own folder.
TEST_F(LumafetchCommandLine, LibraryMissingFromTheProgramFolderEndsWithExitCode1) {
    // Without an installed MediaInfo the load would fail for lack of any library, and the test
    // would prove nothing about where the program looks.
    ASSERT_TRUE(test::HaveTool("mediainfo"));
    ASSERT_TRUE(std::filesystem::exists("/usr/lib/x86_64-linux-gnu/libmediainfo.so.0"));
    const std::string program = out_ / "lumafetch";
    test::CopyFile(LUMAFETCH_EXE, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const Lines expected = {"Error: Cannot load libmediainfo.so.0.", "Exiting."};
    // Even the empty argument list gives the load error rather than the usage text: the library is
    // loaded before the banner is printed or the arguments are counted.
    for (const Lines& args : {Lines{"x", Path("jpeg.mp3"), out_ / "cover"}, Lines{"x", Path("jpeg.mp3")}, Lines{}}) {
        const auto run = test::RunProgram(program, args);
        EXPECT_EQ(run.lines, expected);
        EXPECT_EQ(run.exit_code, 1);
    }
    // A file of that name that is not a library is no better.
    test::WriteFileText(out_ / "libmediainfo.so.0", "not a library");
    const auto run = test::RunProgram(program, {"x", Path("jpeg.mp3")});
    EXPECT_EQ(run.lines, expected);
    EXPECT_EQ(run.exit_code, 1);
}

// When the program cannot learn its own folder (here /proc is hidden), it
// loads no library at all, and certainly not one from the current folder.
TEST_F(LumafetchCommandLine, LibraryIsNeverTakenFromTheCurrentFolder) {
    int status = 0;
    // A trial run of unshare finds out whether this system permits a new mount namespace; where it
    // does not, the test is skipped, not failed.
    test::Shell("unshare -m true 2>/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "no mount namespace to hide /proc in";
    std::filesystem::create_directory(out_ / "current");
    // The link leads to a working library, so a search in the current folder would succeed and
    // show up as different output.
    std::filesystem::create_symlink("/usr/lib/x86_64-linux-gnu/libmediainfo.so.0", out_ / "current/libmediainfo.so.0");
    // The tmpfs is mounted inside the new namespace, so /proc stays visible to the rest of the
    // system. Leak detection is switched off because it relies on /proc and could itself change
    // the exit status. The inner quotes protect the two paths, the outer one hands the whole
    // command to sh as a single argument.
    const std::string script = "cd " + test::Quote(out_ / "current") +
                               " && ASAN_OPTIONS=detect_leaks=0 exec unshare -m sh -c " +
                               test::Quote("mount -t tmpfs none /proc && exec " + test::Quote(LUMAFETCH_EXE) + " x " +
                                           test::Quote(Path("jpeg.mp3")));
    const auto run = test::RunProgram("/bin/sh", {"-c", script});
    EXPECT_EQ(run.lines, (Lines{"Error: Cannot load libmediainfo.so.0.", "Exiting."}));
    EXPECT_EQ(run.exit_code, 1);
}

TEST_F(LumafetchCommandLine, LibraryBesideTheBuiltProgramIsTheInstalledOne) {
    const auto beside = std::filesystem::path(LUMAFETCH_EXE).parent_path() / "libmediainfo.so.0";
    ASSERT_TRUE(std::filesystem::exists(beside));
    // The comparison follows symbolic links and asks for the same file, so a link to the installed
    // library passes and a separate copy does not.
    EXPECT_TRUE(std::filesystem::equivalent(beside, "/usr/lib/x86_64-linux-gnu/libmediainfo.so.0"));
}

}  // namespace
