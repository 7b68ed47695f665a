// The Windows lumafetch under Wine on a file that catches MediaInfo.dll in a
// loop that never ends: after the time limit the run goes on with
// lumafetch's own reader, with the error line and exit code of the Linux
// build, and the process ends although MediaInfo's thread is still running.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "WineSession.h"
#include "support/LoopingMp4.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

const Lines kBanner = {"lumafetch - 0.1 Beta - Copyright (c) 2026 the lumafetch developers. All rights reserved.",
                       "Simple tool to extract artwork from audio files.", "Using MediaInfo 7.65."};

Lines WithBanner(const Lines& lines) {
    Lines all = kBanner;
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

TEST(LumafetchTimeLimit, FileThatCatchesMediaInfoInALoopEndsInBoundedTime) {
    test::TempDir dir;
    test::MakeImage(dir / "cover.jpg", 64, 48);
    const std::string covered = dir / "covr.m4a", bare = dir / "bare.m4a";
    test::MakeLoopingMp4(covered, dir / "cover.jpg");
    test::MakeLoopingMp4(bare);
    const std::string timed_out =
        "Error: MediaInfo did not finish reading the file within 10 seconds; the cover is read without it.";
    const std::string program = wintest::WindowsBuildFile("lumafetch.exe");
    const auto run = [&](Lines args) {
        return std::async(std::launch::async, [&program, args] { return wintest::RunUnderWine(program, args); });
    };

    const auto start = std::chrono::steady_clock::now();
    auto covered_kind = run({"x", wintest::WindowsPath(covered)});
    auto bare_extract = run({"x", wintest::WindowsPath(bare), wintest::WindowsPath(dir / "bare")});
    const test::RunResult extract =
        wintest::RunUnderWine(program, {"x", wintest::WindowsPath(covered), wintest::WindowsPath(dir / "out")});
    const test::RunResult kind = covered_kind.get(), empty = bare_extract.get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

    const std::string picture_length =
        std::to_string((test::FileSize(dir / "cover.jpg") + 2) / 3 * 4);  // of its Base64 text
    EXPECT_EQ(extract.exit_code, 0);
    EXPECT_EQ(extract.lines,
              WithBanner({"Source     : " + wintest::WindowsPath(covered),
                          "Destination: " + wintest::WindowsPath(dir.Path()), "Starting process.", timed_out,
                          "Length of artwork data is " + picture_length + ".", "Saving image file as out.jpg."}));
    EXPECT_EQ(test::ReadFileBytes(dir / "out.jpg"), test::ReadFileBytes(dir / "cover.jpg"));
    EXPECT_EQ(kind.exit_code, 0);
    EXPECT_EQ(kind.lines, WithBanner({timed_out, "jpg"}));
    EXPECT_EQ(empty.exit_code, 0);
    ASSERT_GE(empty.lines.size(), 2u);
    EXPECT_EQ(empty.lines[empty.lines.size() - 2], timed_out);
    EXPECT_EQ(empty.lines.back(), "Error: Artwork data is empty.");
    EXPECT_FALSE(std::filesystem::exists(dir / "bare.jpg"));
}

}  // namespace
