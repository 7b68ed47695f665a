// A read that the system fails is an error, never the end of a file: a save
// whose reads of the audio file or of the tags file fail (EIO injected with
// strace into each read in turn) ends with an error and leaves the audio
// file byte for byte as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/ReadUpTo.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// The reads of path that one run makes (read and pread64 calls, as strace
// counts them); log is where strace writes them.
int ReadsOf(const std::string& path, const std::string& tags, const std::string& audio, const std::string& log) {
    test::Shell("ASAN_OPTIONS=detect_leaks=0 strace -f -o " + test::Quote(log) + " -P " + test::Quote(path) +
                " -e trace=read,pread64 " + test::Quote(INKSTAMP_EXE) + " " + test::Quote(tags) + " " +
                test::Quote(audio) + " >/dev/null 2>&1");
    std::ifstream in(log);
    int reads = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("read") != std::string::npos && line.find("resumed") == std::string::npos) ++reads;
    return reads;
}

// Runs inkstamp with the nth read of path failing with EIO.
test::RunResult RunWithFailedRead(const std::string& path, int nth, const std::string& tags, const std::string& audio) {
    int status = 0;
    test::RunResult run;
    const std::string out =
        test::Shell("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -P " + test::Quote(path) +
                        " -e trace=read,pread64 -e inject=read,pread64:error=EIO:when=" + std::to_string(nth) + " " +
                        test::Quote(INKSTAMP_EXE) + " " + test::Quote(tags) + " " + test::Quote(audio) + " 2>&1",
                    &status);
    run.lines = test::SplitLines(out);
    run.exit_code = status;
    return run;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

struct Kind {
    const char* name;
    const char* type;
    const char* file;    // the audio file's name
    const char* ffmpeg;  // how ffmpeg makes it (output options), or
    const char* sample;  // the sample it is copied from
    int cover_width;     // the first save's cover: a large one makes a large tag
};

const Kind kKinds[] = {
    {"MP3 with a tag of about 1 MB", "id3v2", "song.mp3", "-c:a libmp3lame -b:a 64k", nullptr, 1600},
    {"WAV with an ID3 chunk", "id3v2", "song.wav", "-c:a pcm_s16le", nullptr, 320},
    {"FLAC", "flac", "song.flac", nullptr, "sample.flac", 320},
    {"Ogg Opus", "ogg", "song.opus", nullptr, "sample.opus", 320},
    {"Ogg Vorbis", "ogg", "song.ogg", nullptr, "sample.ogg", 320},
    {"MP4", "mp4", "song.m4a", nullptr, "sample.m4a", 320},
    {"APEv2 in an MP3 file", "apev2", "song.mp3", "-c:a libmp3lame -b:a 64k", nullptr, 320},
    {"WMA", "wma", "song.wma", nullptr, "sample.wma", 320},
};

class ReadError : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (!test::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    }
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

// The second save of a tagged file (a new title and no cover, so the old tag
// is read, planned over and replaced) with each of its reads failing in turn.
TEST_P(ReadError, OfTheAudioFileFailsTheSaveAndLeavesTheFile) {
    const Kind kind = GetParam();
    test::TempDir dir;
    const std::string audio = dir / kind.file;
    if (kind.ffmpeg) test::MakeAudio(audio, kind.ffmpeg);
    else test::CopyFile(test::SamplePath(kind.sample), audio);
    test::MakeImage(dir / "cover.jpg", kind.cover_width, kind.cover_width * 3 / 4, "-q:v 1");
    test::WriteTagsFile(dir / "first.ini", kind.type, {{"Title", "First"}, {"Cover", dir / "cover.jpg"}});
    ASSERT_EQ(test::RunInkstamp({dir / "first.ini", audio}).exit_code, 0);
    const std::string tags = test::WriteTagsFile(dir / "second.ini", kind.type, {{"Title", "Second title"}});
    const std::vector<std::uint8_t> before = test::ReadFileBytes(audio);

    // Counting the reads runs the save once; each run below starts again
    // from the bytes before it.
    const int reads = ReadsOf(audio, tags, audio, dir / "strace.log");
    ASSERT_GT(reads, 0);
    for (int nth = 1; nth <= reads; ++nth) {
        SCOPED_TRACE("read " + std::to_string(nth) + " of " + std::to_string(reads));
        test::WriteFileBytes(audio, before);
        const test::RunResult run = RunWithFailedRead(audio, nth, tags, audio);
        EXPECT_NE(run.exit_code, 0) << Joined(run.lines);
        EXPECT_EQ(Joined(run.lines).find("Saved to file"), std::string::npos) << Joined(run.lines);
        EXPECT_TRUE(test::ReadFileBytes(audio) == before);
        EXPECT_EQ(test::FileNames(dir.Path()),
                  (std::set<std::string>{kind.file, "cover.jpg", "first.ini", "second.ini", "strace.log"}));
    }
    // Without a failure the same save goes through.
    test::WriteFileBytes(audio, before);
    EXPECT_EQ(test::RunInkstamp({tags, audio}).exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ReadError, ::testing::ValuesIn(kKinds));

// The copy of a rewrite through a buffer (where the kernel cannot copy
// between the two files: copy_file_range refused with EXDEV) whose read of
// the old file fails: the save fails, the file stays, no temporary file is
// left.
TEST(ReadErrorOfTheBufferCopy, FailsTheRewrite) {
    if (!test::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    test::TempDir dir;
    const std::string audio = dir / "song.mp3";
    test::MakeAudio(audio, "-c:a libmp3lame -b:a 64k");
    const std::string tags = test::WriteTagsFile(dir / "tags.ini", "id3v2", {{"Title", "Copied"}});
    const std::vector<std::uint8_t> before = test::ReadFileBytes(audio);
    int status = 0;
    const std::string out =
        test::Shell("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -P " + test::Quote(audio) +
                        " -e trace=copy_file_range,pread64 -e inject=copy_file_range:error=EXDEV "
                        "-e inject=pread64:error=EIO:when=1 " +
                        test::Quote(INKSTAMP_EXE) + " " + test::Quote(tags) + " " + test::Quote(audio) + " 2>&1",
                    &status);
    EXPECT_EQ(status, 4) << out;
    EXPECT_NE(out.find("Error: Error code is 6"), std::string::npos) << out;
    EXPECT_TRUE(test::ReadFileBytes(audio) == before);
    EXPECT_EQ(test::FileNames(dir.Path()), (std::set<std::string>{"song.mp3", "tags.ini"}));
}

// A tags file that cannot be read is reported as the error it is (not taken
// as an empty one, which would end silently with exit code 0).
TEST(ReadErrorOfTheTagsFile, IsReportedAndNothingIsWritten) {
    if (!test::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    test::TempDir dir;
    const std::string audio = dir / "song.flac";
    test::CopyFile(test::SamplePath("sample.flac"), audio);
    const std::string tags = test::WriteTagsFile(dir / "tags.ini", "flac", {{"Title", "Unread"}});
    const std::vector<std::uint8_t> before = test::ReadFileBytes(audio);
    const test::RunResult run = RunWithFailedRead(tags, 1, tags, audio);
    EXPECT_EQ(run.exit_code, 2147483647 & 0xFF);
    EXPECT_EQ(run.lines.back(), "EReadError: Stream read error: Input/output error") << Joined(run.lines);
    EXPECT_TRUE(test::ReadFileBytes(audio) == before);
}

// The stream's own contract, without strace: a read that the system refuses
// raises EReadFailed with the system's text, and ReadUpTo passes it on
// instead of stopping as at the end. /proc/self/mem is a file whose read at
// an address that is not mapped (0) fails with EIO.
TEST(ReadErrorOfAStream, RaisesTheSystemsTextAndIsNotTheEnd) {
    Platform::TFileStream stream("/proc/self/mem", Platform::FileOpenMode::Read);
    std::uint8_t buffer[4];
    try {
        Platform::ReadUpTo(stream, buffer, sizeof buffer);
        FAIL() << "no exception";
    } catch (const Platform::EReadFailed& error) {
        EXPECT_EQ(error.KindName(), "EReadError");
        EXPECT_EQ(error.Message(), "Stream read error: Input/output error");
    }
    stream.SetPosition(0);
    EXPECT_THROW(stream.ReadBuffer(buffer, sizeof buffer), Platform::EReadFailed);
}

}  // namespace
