// The id3v2 branch of inkstamp on MP3 files made by ffmpeg, read back by
// mutagen, ffprobe and mediainfo; console lines of the cover cases; failures
// injected into a rewrite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Id3v2TestHelpers.h"
#include "Platform/Endian.h"
#include "Platform/FileStream.h"
#include "Platform/TemporaryFiles.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

using id3test::kTitle;
using id3test::Lines;
using id3test::MutagenFrames;
using id3test::OldTag;
using id3test::WriteTagsFile;
using test::Concat;
using test::FileNames;
using test::FromHex;
using test::Id3v2Header;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Returns 0 for a file without a tag, so the audio then starts at the first byte. The stream is
// closed on return, so it does not hold the file when inkstamp is started next.
std::uint64_t AudioOffset(const std::string& path) {
    Platform::TFileStream f(path, Platform::FileOpenMode::Read);
    return Id3v2::ReadID3v2Extent(f, 0);
}

// Used with AudioOffset to compare files whose tags differ in length; from must not lie past the
// end.
Bytes Tail(const Bytes& bytes, std::size_t from) { return Bytes(bytes.begin() + static_cast<long>(from), bytes.end()); }

const char* kMp3 = "-c:a libmp3lame -b:a 64k";

struct Fixture {
    const char* name;
    const char* options;  // ffmpeg output options after kMp3
    bool footer_tag;      // prepend an ID3v2.4 tag with footer by hand
    // Only tells the test to make sure that the block is there; the ffmpeg options are what writes
    // it.
    bool id3v1;
};

// Tests pick entries by index: 0 must stay the file without a tag, and 1 the one with a small
// ID3v2.3 tag that a save has to outgrow. The composer is in the old tags but not in the tags
// file, so it shows whether a save replaces the old tag or merges with it.
const Fixture kFixtures[] = {
    {"no tag", "-id3v2_version 0 -write_xing 0", false, false},
    {"2.3 tag with TCOM", "-id3v2_version 3 -metadata composer=Someone -metadata title=Old", false, false},
    {"2.4 tag with footer", "-id3v2_version 0 -write_xing 0", true, false},
    {"ID3v1 block at the end", "-id3v2_version 3 -write_id3v1 1 -metadata composer=Someone -metadata title=Old", false,
     true},
};

void MakeFixture(const Fixture& f, const std::string& path) {
    test::MakeAudio(path, std::string(kMp3) + " " + f.options, 1.0);
    if (f.footer_tag)
        test::WriteFileBytes(path, Concat(OldTag(4, "TCOM", "Someone", 300, true), test::ReadFileBytes(path)));
}

}  // namespace

// Three independent readers have to agree on one saved file, because reading it back with the
// project's own code could repeat a misunderstanding of the format. The checksum, the bytes and
// the tag length of the input are taken before the run, as the save changes the file they come
// from.
TEST(Id3v2Inkstamp, IndependentReadersSeeEveryFrameAndThePicture) {
    for (const auto& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        test::TempDir dir;
        const std::string mp3 = dir / "song.mp3";
        MakeFixture(fixture, mp3);
        // The upper-case extension must still give the MIME type image/jpeg, which is checked
        // below.
        const std::string cover = dir / "front.JPG";
        test::CopyFile(test::SamplePath("cover.jpg"), cover);
        const std::string md5 = test::AudioMd5(mp3);
        const Bytes before = test::ReadFileBytes(mp3);
        const std::uint64_t old_offset = AudioOffset(mp3);
        if (fixture.id3v1) {
            // An ID3v1 block is the last 128 bytes and starts with TAG. Without this check, the
            // comparison of the file's end would pass for a fixture that has no such block.
            ASSERT_EQ(Bytes(before.end() - 128, before.end() - 125), Bytes({'T', 'A', 'G'}));
        }

        const auto run = test::RunInkstamp({WriteTagsFile(dir, cover), mp3});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.lines.back(), "Saved to file: " + mp3);

        const std::string cover_sha = test::Sha256(cover);
        // Comparing whole sets also catches frames that should not be there, such as the old TCOM.
        // The hash covers the picture's bytes, not just its size.
        EXPECT_EQ(MutagenFrames(mp3),
                  (std::set<std::string>{"id3\tTPE1\tThe Sine Waves", "id3\tTIT2\t" + kTitle, "id3\tTALB\tTest Signals",
                                         "id3\tTCON\tElectronic", "id3\tTDRC\t2026", "id3\tTRCK\t3",
                                         "id3\tCOMM\tlang=XXX desc=Nice text=Nice", "id3\tTPOS\t1",
                                         "id3\tAPIC\tmime=image/jpeg type=3 desc=Front size=" +
                                             std::to_string(test::FileSize(cover)) + " sha256=" + cover_sha,
                                         "id3\tTPE2\tVarious Oscillators"}))
            << "every frame, TYER read as TDRC, and no TCOM";

        const auto ffprobe =
            Lines(test::Shell("ffprobe -v error -show_entries format_tags -of default=nw=1 " + test::Quote(mp3)));
        // ffprobe shows a comment under its description, so the frame with the description Nice
        // appears as TAG:Nice and not as TAG:comment.
        for (const std::string line :
             {"TAG:artist=The Sine Waves", "TAG:album=Test Signals", "TAG:genre=Electronic", "TAG:date=2026",
              "TAG:track=3", "TAG:disc=1", "TAG:album_artist=Various Oscillators", "TAG:Nice=Nice"})
            EXPECT_TRUE(ffprobe.count(line)) << "ffprobe: " << line;
        EXPECT_TRUE(ffprobe.count("TAG:title=" + kTitle));
        for (const auto& line : ffprobe) EXPECT_EQ(line.find("composer"), std::string::npos) << line;
        // ffprobe lists an attached picture as a video stream, with the frame's description as
        // title and its picture type as comment.
        EXPECT_EQ(
            test::Shell("ffprobe -v error -select_streams v -show_entries stream_tags=title,comment:stream_disposition="
                        "attached_pic -of default=nw=1 " +
                        test::Quote(mp3)),
            "DISPOSITION:attached_pic=1\nTAG:title=Front\nTAG:comment=Cover (front)\n");
        // With -c copy ffmpeg hands out the stored image bytes; encoding them again would make the
        // hash below useless.
        test::Shell("ffmpeg -nostdin -v error -y -i " + test::Quote(mp3) + " -map 0:v -c copy -f image2 " +
                    test::Quote(dir / "out.jpg"));
        EXPECT_EQ(test::Sha256(dir / "out.jpg"), cover_sha) << "picture bytes through ffmpeg";

        // mediainfo's console output cannot show characters outside the BMP,
        // so only the start of the title is compared there.
        EXPECT_EQ(test::Shell("mediainfo --Inform='General;%Performer%|%Album%|%Genre%|%Recorded_Date%|"
                              "%Track/Position%|%Part/Position%|%Album/Performer%|%Composer%|%Cover_Description%|"
                              "%Cover_Type%|%Cover_Mime%|%Title%' " +
                              test::Quote(mp3))
                      .rfind("The Sine Waves|Test Signals|Electronic|2026|3|1|Various Oscillators||Front|Cover "
                             "(front)|image/jpeg|"
                             "Morning \xC3\xA9t\xC3\xA9 ",
                             0),
                  0u);
        EXPECT_NE(test::Shell("mediainfo " + test::Quote(mp3)).find("Nice                                     : Nice"),
                  std::string::npos);
        test::Shell("mediainfo --Cover_Data=base64 --Inform='General;%Cover_Data%' " + test::Quote(mp3) +
                    " | base64 -d > " + test::Quote(dir / "mi.jpg"));
        EXPECT_EQ(test::Sha256(dir / "mi.jpg"), cover_sha) << "picture bytes through mediainfo";

        EXPECT_EQ(test::AudioMd5(mp3), md5);
        const Bytes after = test::ReadFileBytes(mp3);
        // The two files are cut at their own tag lengths, since the new tag is longer than the old
        // one.
        EXPECT_EQ(Tail(after, AudioOffset(mp3)), Tail(before, old_offset))
            << "everything after the old tag is carried over, the ID3v1 block too";
        // out.jpg and mi.jpg were written by the commands above; any other extra name would be a
        // file the save left behind.
        EXPECT_EQ(FileNames(dir.Path()),
                  (std::set<std::string>{"song.mp3", "front.JPG", "tags.ini", "out.jpg", "mi.jpg"}));
    }
}

// The first run outgrows ffmpeg's tag, which forces a rewrite that adds padding. The later runs
// must live off that padding: the file keeps its size, audio offset and inode, and nothing behind
// the tag changes.
TEST(Id3v2Inkstamp, BiggerTagRewritesWithPaddingAndATagThatFitsIsWrittenInPlace) {
    test::TempDir dir;
    const std::string mp3 = dir / "song.mp3";
    MakeFixture(kFixtures[1], mp3);  // ffmpeg's small tag: ours does not fit
    const Bytes original = test::ReadFileBytes(mp3);
    const std::uint64_t old_offset = AudioOffset(mp3);
    const std::string md5 = test::AudioMd5(mp3);

    ASSERT_EQ(test::RunInkstamp({WriteTagsFile(dir, ""), mp3}).exit_code, 0);
    const Bytes rewritten = test::ReadFileBytes(mp3);
    const std::uint64_t offset = AudioOffset(mp3);
    EXPECT_EQ(Tail(rewritten, offset), Tail(original, old_offset));
    // The offset is the end of the tag, so the 4096 bytes before it are the padding.
    EXPECT_EQ(
        Bytes(rewritten.begin() + static_cast<long>(offset) - 4096, rewritten.begin() + static_cast<long>(offset)),
        Bytes(4096, 0))
        << "4096 bytes of padding end the tag";

    struct stat st {};
    stat(mp3.c_str(), &st);
    const ino_t inode = st.st_ino;
    // Each round saves over the tag of the round before, so the title shrinks and then grows
    // again. The long one takes 1 + 2 + 2000 + 2 = 2005 bytes in UTF-16, which still fits into the
    // padding. Short must not leave a smaller tag, or the long title would no longer fit.
    for (const std::string& title : {kTitle, std::string("Short"), std::string(1000, 'L')}) {
        SCOPED_TRACE(title);
        ASSERT_EQ(test::RunInkstamp({WriteTagsFile(dir, "", title), mp3}).exit_code, 0);
        const Bytes now = test::ReadFileBytes(mp3);
        EXPECT_EQ(now.size(), rewritten.size());
        EXPECT_EQ(AudioOffset(mp3), offset);
        EXPECT_EQ(Tail(now, offset), Tail(rewritten, offset)) << "only the tag's bytes change";
        stat(mp3.c_str(), &st);
        // An unchanged inode means that no new file was put in place of the old one.
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_TRUE(MutagenFrames(mp3).count("id3\tTIT2\t" + title));
    }
    EXPECT_EQ(test::AudioMd5(mp3), md5);
}

// A cover that cannot be used costs only the APIC frame: the run prints at most one error, saves
// the rest and still ends with code 0.
TEST(Id3v2Inkstamp, CoverProblemsArePrintedAndTheOtherFramesSaved) {
    struct Case {
        const char* name;
        std::string cover;  // relative to the folder; "" for none
        const char* error;  // expected error line, or nullptr
    } cases[] = {
        {"missing image", "missing.jpg", "Error: Image not found: "},
        {"empty path", "", nullptr},
        {"pipe, not an image file", "pipe.jpg", "Error: Image not found: "},
        {"picture too large for a tag", "huge.png", "Error: Couldn't write artwork."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string mp3 = dir / "song.mp3";
        MakeFixture(kFixtures[0], mp3);
        const std::string huge = dir / "huge.png";
        test::WriteFileText(huge, "");
        // One byte more than 2^28, while a tag's size field ends at 2^28 - 1 = 268435455, so this
        // picture cannot fit into any tag.
        ASSERT_EQ(truncate(huge.c_str(), (1 << 28) + 1), 0);  // sparse: nothing is stored
        // Opening a pipe for reading waits for a writer, and there is none here. A program that
        // opened it without looking at the file type first would hang instead of printing the
        // error.
        ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
        // An empty cover stays empty; joined with the folder it would become a path and the case
        // would test something else.
        const std::string cover = c.cover.empty() ? "" : dir / c.cover;
        const auto run = test::RunInkstamp({WriteTagsFile(dir, cover), mp3});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        std::vector<std::string> lines(std::find(run.lines.begin(), run.lines.end(), "Starting to write tags.") + 1,
                                       run.lines.end());
        std::vector<std::string> expected;
        // Only the "not found" message ends with the path, so it is added for that one alone.
        if (c.error)
            expected.push_back(std::string(c.error) +
                               (std::string(c.error).find("not found") != std::string::npos ? cover : ""));
        expected.push_back("Saving to file.");
        expected.push_back("Saved to file: " + mp3);
        // The whole rest of the output is compared, so an additional message, for instance for the
        // empty path, fails the test.
        EXPECT_EQ(lines, expected);
        const auto frames = MutagenFrames(mp3);
        EXPECT_EQ(frames.size(), 9u) << "every frame but APIC";
        // TPE2 is written after APIC, so its presence shows that the failed picture did not stop
        // the frames behind it.
        EXPECT_TRUE(frames.count("id3\tTPE2\tVarious Oscillators"));
    }
}

// The tags file gives nothing but a cover. The test looks at the raw tag because the order of
// frames and the empty ones are not visible in a reader's set of values.
TEST(Id3v2Inkstamp, EmptyValuesStillGiveTheirFramesInOrderAndAGifCoverHasNoMimeType) {
    test::TempDir dir;
    const std::string mp3 = dir / "song.mp3";
    MakeFixture(kFixtures[0], mp3);
    const std::string gif = dir / "front.gif";
    test::Shell("convert -size 4x4 xc:red " + test::Quote(gif));
    // Calls the general writer in test:: since the helper of this suite would fill in the other
    // values.
    const auto run = test::RunInkstamp(
        {test::WriteTagsFile(dir / "tags.ini", "id3v2", {{"Cover", gif}}, test::TagsFileMark::Utf8), mp3});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    const Bytes file = test::ReadFileBytes(mp3);
    const Bytes tag(file.begin(), file.begin() + static_cast<long>(AudioOffset(mp3)));
    // Each text frame: its ID, size 5, flags 0, then encoding, byte-order mark, terminator.
    std::size_t last = 0;
    for (const std::string id : {"TPE1", "TIT2", "TALB", "TCON", "TYER", "TRCK", "COMM", "TPOS", "APIC", "TPE2"}) {
        Bytes frame(id.begin(), id.end());
        // The size 5 is one encoding byte, two for the byte-order mark and two for the terminator.
        // COMM and APIC have other layouts, so they are looked up by their ID alone and their
        // contents checked through mutagen below.
        if (id != "COMM" && id != "APIC") frame = Concat(frame, FromHex("00 00 00 05 00 00 01 FF FE 00 00"));
        const auto at = std::search(tag.begin(), tag.end(), frame.begin(), frame.end());
        ASSERT_NE(at, tag.end()) << id;
        // Starting with last = 0 is fine for the first frame too, because the 10-byte tag header
        // lies in front of it.
        EXPECT_GT(static_cast<std::size_t>(at - tag.begin()), last) << id << " comes in its place";
        last = static_cast<std::size_t>(at - tag.begin());
    }
    const auto frames = MutagenFrames(mp3);
    EXPECT_TRUE(frames.count("id3\tCOMM\tlang=XXX desc= text="));
    // The empty mime is the expected result for a GIF; the picture itself is stored all the same.
    EXPECT_TRUE(frames.count("id3\tAPIC\tmime= type=3 desc=Front size=" + std::to_string(test::FileSize(gif)) +
                             " sha256=" + test::Sha256(gif)));
}

// inkstamp ends with 4 whatever the reason, and the reason is the code in its second error line,
// which is the result of the save.
TEST(Id3v2Inkstamp, FilesThatCannotBeTaggedEndWithCodeFourAndStayAsTheyWere) {
    test::TempDir dir;
    // The user that runs two of the cases must be able to enter the folder and read the tags file.
    // Otherwise the run would fail on those and not on the mode of the song.
    chmod(dir.Path().c_str(), 0755);
    const std::string tags = WriteTagsFile(dir, "");
    chmod(tags.c_str(), 0644);
    struct Case {
        const char* name;
        Bytes content;
        unsigned mode;
        // File modes do not stop root, so the permission cases run under another user ID. With
        // 0000 the file cannot even be read; with 0644 it can be read but not written.
        bool as_nobody;
        int code;
    } cases[] = {
        {"unreadable file", Bytes(2000, 0xFF), 0000, true, Id3v2::ResultCannotOpen},
        {"read-only for this user", Bytes(2000, 0xFF), 0644, true, Id3v2::ResultCannotOpen},
        {"header size past the end", Concat(Id3v2Header(3, 0, 100000), Bytes(2000, 0xFF)), 0644, false,
         Id3v2::ResultBadStructure},
        {"RIFF file that is not WAVE", Concat(FromHex("52 49 46 46 24 00 00 00 41 56 49 20"), Bytes(2000, 0)), 0644,
         false, Id3v2::ResultOtherFailure},
    };
    // All cases use the same path, so the content and the mode are set anew each time, and the
    // mode last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mp3 = dir / "song.mp3";
        test::WriteFileBytes(mp3, c.content);
        chmod(mp3.c_str(), c.mode);
        test::RunResult run;
        if (c.as_nobody) {
            int status = 0;
            // setpriv needs the right to change the user ID, so these two cases depend on the
            // tests running as root.
            const std::string out =
                test::Shell("setpriv --reuid=65534 --regid=65534 --clear-groups " + test::Quote(INKSTAMP_EXE) + " " +
                                test::Quote(tags) + " " + test::Quote(mp3),
                            &status);
            // The shell returns the output as one string, so it goes in as a single line here.
            // Joining the lines below makes both ways of running look alike.
            run.lines = {out};
            run.exit_code = status;
        } else {
            run = test::RunInkstamp({tags, mp3});
        }
        EXPECT_EQ(run.exit_code, 4);
        const std::string joined = std::accumulate(run.lines.begin(), run.lines.end(), std::string(),
                                                   [](std::string a, const std::string& b) { return a + b + "\n"; });
        // Searching for both lines as one text also checks that the code directly follows the
        // message with the path.
        EXPECT_NE(joined.find("Error saving to file: " + mp3 + "\nError: Error code is " + std::to_string(c.code)),
                  std::string::npos)
            << joined;
        EXPECT_EQ(test::ReadFileBytes(mp3), c.content);
        EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"song.mp3", "tags.ini"}));
    }
}

// A one-second stereo DSF file: the "DSD " chunk, the "fmt " chunk and a
// data chunk of DSD silence, no metadata chunk.
Bytes MakeDsf() {
    constexpr std::uint32_t kBlock = 4096;
    // DSF sizes count the chunk's own header, here 4 bytes of ID and 8 of size: 12 + 8192 = 8204.
    const std::uint64_t data_size = 12 + 2 * kBlock;
    Bytes fmt = test::TextBytes("fmt ");
    // 52 is the whole chunk: 12 bytes of header, six 32-bit fields, one of 64 bits and two more of
    // 32 bits, so 12 + 24 + 8 + 8. A field added below has to change this number.
    Platform::PutLE64(fmt, 52);
    for (const std::uint32_t v : {1u, 0u, 2u, 2u, 2822400u, 1u}) Platform::PutLE32(fmt, v);  // version, DSD raw, stereo
    Platform::PutLE64(fmt, 8 * kBlock);                                                      // samples per channel
    Platform::PutLE32(fmt, kBlock);
    Platform::PutLE32(fmt, 0);
    Bytes head = test::TextBytes("DSD ");
    Platform::PutLE64(head, 28);
    // The total file size, 28 + 52 + 8204 = 8284. The fmt chunk must be complete by now, as its
    // length is part of the sum.
    Platform::PutLE64(head, 28 + fmt.size() + data_size);
    // The offset of the metadata, where 0 means that there is none.
    Platform::PutLE64(head, 0);
    Bytes data = test::TextBytes("data");
    Platform::PutLE64(data, data_size);
    // resize keeps the 12 header bytes and fills only what it adds, one block for each of the two
    // channels.
    data.resize(data.size() + 2 * kBlock, 0x69);
    return Concat(Concat(head, fmt), data);
}

// Files of other containers get no ID3v2 tag in front: each is refused with
// the code of a bad structure and left byte for byte as it was. MPEG audio,
// a file that starts with an ID3v2 tag already and a WAV file (its chunk)
// are still tagged.
TEST(Id3v2Inkstamp, FilesOfOtherContainersAreRefusedAndStayAsTheyWere) {
    test::TempDir dir;
    const std::string tags = WriteTagsFile(dir, "");
    struct Case {
        // Serves as file name and case label, and parts of it steer the test: "behind" puts a tag
        // in front, and the endings .flac and .wav choose the checks. Renaming a case can change
        // what it tests.
        const char* name;
        const char* ffmpeg_options;  // nullptr: bytes built here
        bool tagged;
    } cases[] = {
        {"mp4.m4a", "-c:a aac -f mp4", false},
        {"mov.mov", "-c:a aac -f mov", false},
        {"vorbis.ogg", "-c:a libvorbis -f ogg", false},
        {"opus.opus", "-c:a libopus -f ogg", false},
        {"wma.wma", "-c:a wmav2 -f asf", false},
        {"flac.flac", "-c:a flac -f flac", false},
        {"matroska.mka", "-c:a flac -f matroska", false},
        {"dsf.dsf", nullptr, false},
        {"mpeg.mp3", "-c:a libmp3lame -f mp3 -id3v2_version 0 -write_xing 0", true},
        {"flac behind an ID3v2 tag.flac", "-c:a flac -f flac", true},
        {"wave.wav", "-c:a pcm_s16le -f wav", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        if (c.ffmpeg_options) test::MakeAudio(path, c.ffmpeg_options, 1.0);
        else test::WriteFileBytes(path, MakeDsf());
        // The same FLAC data that is refused above is accepted once a tag is in front, because
        // then there is a tag to replace.
        if (std::string(c.name).find("behind") != std::string::npos)
            test::WriteFileBytes(path, Concat(OldTag(3, "TIT2", "Old", 100, false), test::ReadFileBytes(path)));
        const std::string md5 = test::AudioMd5(path);
        const Bytes before = test::ReadFileBytes(path);
        const std::uint64_t old_offset = AudioOffset(path);

        const auto run = test::RunInkstamp({tags, path});
        if (c.tagged) {
            EXPECT_EQ(run.exit_code, 0);
            EXPECT_EQ(test::AudioMd5(path), md5);
            const std::string name = c.name;
            // mutagen reads a FLAC file's comments, not the tag in front.
            if (!name.ends_with(".flac")) EXPECT_TRUE(MutagenFrames(path).count("id3\tTIT2\t" + kTitle));
            // The WAV file's tag goes into a chunk; the others' in front.
            if (!name.ends_with(".wav"))
                EXPECT_EQ(Tail(test::ReadFileBytes(path), AudioOffset(path)), Tail(before, old_offset));
            continue;
        }
        EXPECT_EQ(run.exit_code, 4);
        ASSERT_GE(run.lines.size(), 2u);
        // The last two lines are enough here; what is printed before them does not matter to this
        // test.
        EXPECT_EQ(run.lines[run.lines.size() - 2], "Error saving to file: " + path);
        EXPECT_EQ(run.lines.back(), "Error: Error code is 5");
        EXPECT_EQ(test::ReadFileBytes(path), before);
        EXPECT_EQ(test::AudioMd5(path), md5);
    }
    // All cases share the folder: 11 files and the tags file make 12. A temporary file left by any
    // of the saves would raise the count.
    EXPECT_EQ(FileNames(dir.Path()).size(), std::size(cases) + 1) << "no temporary file is left";
}

// Failures injected with strace into the system calls of a save.
class Id3v2InjectedFailure : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so machines without strace report a skip
    // and not a failure.
    void SetUp() override {
        if (!test::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    }
    // -f follows child processes, and -o /dev/null keeps the trace out of the output. strace ends
    // with the exit code of the program it ran, so status is inkstamp's. The options go into the
    // command as they are, so a caller has to quote the paths in them. All output lands in
    // lines[0], where the tests search for a part of it.
    test::RunResult RunUnderStrace(const std::string& strace_options, const std::string& tags, const std::string& mp3) {
        int status = 0;
        test::RunResult run;
        // The leak checker cannot run under ptrace.
        const std::string out =
            test::Shell("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null " + strace_options + " " +
                            test::Quote(INKSTAMP_EXE) + " " + test::Quote(tags) + " " + test::Quote(mp3),
                        &status);
        run.lines = {out};
        run.exit_code = status;
        return run;
    }
};

// The four cases follow a rewrite from start to end: writing the new tag, copying the audio,
// flushing and renaming. Up to the rename the original is untouched, so a failure at any of these
// steps has to end with code 6, the old bytes and no temporary file. Without when=, every matching
// call fails, so a second try does not get through either.
TEST_F(Id3v2InjectedFailure, RewriteThatFailsLeavesTheOriginalAndNoTemporaryFile) {
    struct Case {
        const char* name;
        const char* strace;
    } cases[] = {
        {"disk full writing the tag", "-P {tmp} -e trace=write -e inject=write:error=ENOSPC:when=1"},
        {"disk full copying the audio", "-P {tmp} -e trace=copy_file_range -e inject=copy_file_range:error=ENOSPC"},
        {"flush fails", "-e trace=fsync -e inject=fsync:error=EIO"},
        {"rename fails", "-e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:error=EIO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string mp3 = dir / "song.mp3";
        // The small tag of this fixture does not fit the new one, which is what makes the save a
        // rewrite; an in-place write would never reach these calls.
        MakeFixture(kFixtures[1], mp3);
        const std::string tags = WriteTagsFile(dir, "");
        const Bytes before = test::ReadFileBytes(mp3);
        std::string options = c.strace;
        // The write and copy cases are limited to the temporary file by its path, so output to the
        // console is not hit. This works only as long as TemporaryPathFor gives the same path here
        // as in the inkstamp process. The 5 is the length of {tmp}.
        if (const auto at = options.find("{tmp}"); at != std::string::npos)
            options.replace(at, 5, test::Quote(Platform::TemporaryPathFor(mp3)));
        const auto run = RunUnderStrace(options, tags, mp3);
        EXPECT_EQ(run.exit_code, 4);
        EXPECT_NE(run.lines[0].find("Error: Error code is 6"), std::string::npos) << run.lines[0];
        EXPECT_EQ(test::ReadFileBytes(mp3), before);
        EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"song.mp3", "tags.ini"}));
    }
}

TEST_F(Id3v2InjectedFailure, FileWhoseLockIsHeldElsewhereIsNotWritten) {
    // The first lock taken on the audio file is the shared one of reading its
    // tag; the second is the save's own: the exclusive one of a rewrite, or
    // the one of the in-place write. Failing the second stands for another
    // program that took the file in between.
    const std::string inject = "-e trace=flock -e inject=flock:error=EAGAIN:when=2 -P ";
    test::TempDir dir;
    const std::string mp3 = dir / "song.mp3";
    MakeFixture(kFixtures[1], mp3);
    const std::string tags = WriteTagsFile(dir, "");
    const Bytes before = test::ReadFileBytes(mp3);

    // ffmpeg's small tag makes this save a rewrite, so the lock that fails is the exclusive one
    // and the code is 10.
    auto run = RunUnderStrace(inject + test::Quote(mp3), tags, mp3);
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_NE(run.lines[0].find("Error: Error code is 10"), std::string::npos) << run.lines[0];
    EXPECT_EQ(test::ReadFileBytes(mp3), before);
    EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"song.mp3", "tags.ini"}));

    // A normal save in between adds the padding, so that the next save takes the in-place route.
    ASSERT_EQ(test::RunInkstamp({tags, mp3}).exit_code, 0);  // a rewrite leaves room for the next save
    const Bytes tagged = test::ReadFileBytes(mp3);
    // The same injection now hits the lock of the in-place write, which is reported as a file that
    // cannot be opened for writing, code 4. A changed title makes sure that a write that slipped
    // through would show in the bytes.
    run = RunUnderStrace(inject + test::Quote(mp3), WriteTagsFile(dir, "", "Other"), mp3);
    EXPECT_EQ(run.exit_code, 4) << run.lines[0];
    EXPECT_NE(run.lines[0].find("Error: Error code is 4"), std::string::npos) << run.lines[0];
    EXPECT_EQ(test::ReadFileBytes(mp3), tagged);
    // The same save under strace without a failing lock goes through. It shows that the refusals
    // above come from the lock and not from running under strace.
    run = RunUnderStrace("-e trace=flock -P " + test::Quote(mp3), WriteTagsFile(dir, "", "Other"), mp3);
    EXPECT_EQ(run.exit_code, 0) << run.lines[0];
    // The unchanged size confirms that this save was an in-place write, the route the injected
    // failure was meant for.
    EXPECT_EQ(test::ReadFileBytes(mp3).size(), tagged.size());
    EXPECT_TRUE(MutagenFrames(mp3).count("id3\tTIT2\tOther"));
}
