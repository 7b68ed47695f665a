// The id3v2 branch of inkstamp on WAV, RF64 and AIFF files made by ffmpeg:
// what mutagen and mediainfo read back, the container sizes, the decoded
// audio, and the files that must stay as they were, also when a write fails.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Id3v2Tags/Id3v2Tag.h"
#include "Id3v2TestHelpers.h"
#include "Platform/Endian.h"
#include "support/TestSupport.h"

using id3test::kTitle;
using id3test::MutagenFrames;
using id3test::WriteTagsFile;
using test::Bytes;
using test::Concat;
using test::FileNames;

namespace {

struct Fixture {
    const char* name;
    const char* file;      // file name, its extension picks the format
    const char* options;   // ffmpeg output options
    std::size_t trailing;  // zero bytes appended behind the container
    // MediaInfo 23.04 reads no ID3 chunk of AIFC files (not even ffmpeg's);
    // ffmpeg's AIFF reader does, and is asked instead.
    bool mediainfo_reads = true;
};

const Fixture kFixtures[] = {
    {"WAV", "song.wav", "-c:a pcm_s16le", 0},
    // 8001 one-byte samples: a data chunk of odd size and its pad byte.
    {"WAV with an odd-sized chunk", "song.wav", "-ar 8001 -c:a pcm_u8", 0},
    {"WAV with bytes after the RIFF chunk", "song.wav", "-c:a pcm_s16le", 128},
    {"RF64 with ds64", "song.wav", "-c:a pcm_s16le -rf64 always", 0},
    {"AIFF", "song.aiff", "-c:a pcm_s16be", 0},
    {"AIFC", "song.aiff", "-c:a pcm_f32be", 0, false},
};

Bytes Range(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// The cover and the title as mediainfo or, where it reads nothing, ffmpeg
// sees them; the cover is extracted to picture.
std::string CoverAndTitle(const Fixture& fixture, const std::string& audio, const std::string& picture) {
    if (!fixture.mediainfo_reads) {
        test::Shell("ffmpeg -nostdin -v error -y -i " + test::Quote(audio) + " -map 0:v -c copy -f image2 " +
                    test::Quote(picture));
        return test::Shell("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 " +
                           test::Quote(audio));
    }
    test::Shell("mediainfo --Cover_Data=base64 --Inform='General;%Cover_Data%' " + test::Quote(audio) +
                " | base64 -d > " + test::Quote(picture));
    return test::Shell("mediainfo --Inform='General;%Title%' " + test::Quote(audio));
}

void MakeFixture(const Fixture& f, const std::string& path) {
    test::MakeAudio(path, f.options, 1.0);
    if (f.trailing) test::WriteFileBytes(path, Concat(test::ReadFileBytes(path), Bytes(f.trailing, 0)));
}

std::uint32_t Size32(const Bytes& file, std::size_t at, bool big_endian) {
    return big_endian ? Platform::GetBE32(&file[at]) : Platform::GetLE32(&file[at]);
}

struct TopChunks {
    std::uint64_t container_end = 0;  // 8 + the container size
    std::uint64_t chunks_end = 0;     // where the walk over its chunks ends
    std::size_t id3_at = 0;           // the first ID3 chunk's id ("id3 " or "ID3 "), 0 for none
    std::uint32_t id3_size = 0;
    std::vector<std::size_t> later_id3;  // where the ID3 chunks after it start
};

bool IsId3Chunk(const Bytes& file, std::uint64_t at) {
    return std::memcmp(&file[at], "id3 ", 4) == 0 || std::memcmp(&file[at], "ID3 ", 4) == 0;
}

// A walk of its own over the top-level chunks, up to the container's end.
TopChunks Walk(const Bytes& file) {
    const bool aiff = std::memcmp(file.data(), "FORM", 4) == 0;
    const bool rf64 = std::memcmp(file.data(), "RF64", 4) == 0;
    TopChunks top;
    top.container_end = 8 + std::uint64_t{Size32(file, 4, aiff)};
    std::uint64_t data_size64 = 0;
    if (rf64) {
        top.container_end = 8 + Platform::GetLE64(&file[20]);
        data_size64 = Platform::GetLE64(&file[28]);
    }
    std::uint64_t at = 12;
    while (at + 8 <= top.container_end && at + 8 <= file.size()) {
        std::uint64_t size = Size32(file, at + 4, aiff);
        if (rf64 && std::memcmp(&file[at], "data", 4) == 0 && size == 0xFFFFFFFF) size = data_size64;
        if (top.id3_at != 0 && IsId3Chunk(file, at)) top.later_id3.push_back(at);
        if (top.id3_at == 0 && IsId3Chunk(file, at)) {
            top.id3_at = at;
            top.id3_size = static_cast<std::uint32_t>(size);
        }
        at += 8 + size + size % 2;
    }
    top.chunks_end = at;
    return top;
}

// The ID3 chunk's tag in front of an MP3 stream: a file mutagen reads
// whatever container the tag came from.
std::string TagInFrontOfMp3(const test::TempDir& dir, const Bytes& file, const TopChunks& top) {
    const std::string mp3 = dir / "plain.mp3";
    test::MakeAudio(mp3, "-c:a libmp3lame -id3v2_version 0 -write_xing 0", 0.2);
    const auto data = file.begin() + static_cast<long>(top.id3_at + 8);
    test::WriteFileBytes(dir / "tag.mp3", Concat(Bytes(data, data + top.id3_size), test::ReadFileBytes(mp3)));
    return dir / "tag.mp3";
}

}  // namespace

TEST(Id3v2ChunkInterop, IndependentReadersSeeTheTagAndTheAudioIsKept) {
    for (const auto& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        test::TempDir dir;
        const std::string audio = dir / fixture.file;
        MakeFixture(fixture, audio);
        const std::string cover = dir / "front.jpg";
        test::CopyFile(test::SamplePath("cover.jpg"), cover);
        const std::string md5 = test::AudioMd5(audio);
        const Bytes before = test::ReadFileBytes(audio);

        const auto run = test::RunInkstamp({WriteTagsFile(dir, cover), audio});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.lines.back(), "Saved to file: " + audio);

        const Bytes after = test::ReadFileBytes(audio);
        const TopChunks top = Walk(after);
        EXPECT_EQ(top.chunks_end, top.container_end) << "the chunks fill the container";
        EXPECT_EQ(top.container_end + fixture.trailing, after.size());
        ASSERT_NE(top.id3_at, 0u);
        EXPECT_EQ(top.id3_size % 2, 0u);
        EXPECT_EQ(Bytes(after.end() - static_cast<long>(fixture.trailing), after.end()), Bytes(fixture.trailing, 0));
        // RF64 keeps its RIFF size in ds64 at offset 20.
        const std::size_t size_field_end = std::memcmp(after.data(), "RF64", 4) == 0 ? 28 : 8;
        EXPECT_EQ(Range(after, size_field_end, top.id3_at), Range(before, size_field_end, top.id3_at))
            << "the chunks in front of the tag are kept";

        const std::string cover_sha = test::Sha256(cover);
        const std::string read_by_mutagen =
            std::memcmp(after.data(), "RF64", 4) == 0 ? TagInFrontOfMp3(dir, after, top) : audio;
        EXPECT_EQ(MutagenFrames(read_by_mutagen),
                  (std::set<std::string>{"id3\tTPE1\tThe Sine Waves", "id3\tTIT2\t" + kTitle, "id3\tTALB\tTest Signals",
                                         "id3\tTCON\tElectronic", "id3\tTDRC\t2026", "id3\tTRCK\t3",
                                         "id3\tCOMM\tlang=XXX desc=Nice text=Nice", "id3\tTPOS\t1",
                                         "id3\tAPIC\tmime=image/jpeg type=3 desc=Front size=" +
                                             std::to_string(test::FileSize(cover)) + " sha256=" + cover_sha,
                                         "id3\tTPE2\tVarious Oscillators"}));
        if (fixture.mediainfo_reads) {
            EXPECT_EQ(test::Shell("mediainfo --Inform='General;%Performer%|%Album%|%Track/Position%|%Cover_Mime%' " +
                                  test::Quote(audio)),
                      "The Sine Waves|Test Signals|3|image/jpeg\n");
        }
        CoverAndTitle(fixture, audio, dir / "picture.jpg");
        EXPECT_EQ(test::Sha256(dir / "picture.jpg"), cover_sha) << "picture bytes through a second reader";
        EXPECT_EQ(test::AudioMd5(audio), md5);

        // A second save fits in place.
        const auto inode = test::Inode(audio);
        ASSERT_EQ(test::RunInkstamp({WriteTagsFile(dir, cover, "Second"), audio}).exit_code, 0);
        EXPECT_EQ(test::Inode(audio), inode);
        EXPECT_EQ(test::FileSize(audio), static_cast<std::int64_t>(after.size()));
        EXPECT_EQ(CoverAndTitle(fixture, audio, dir / "picture.jpg"), "Second\n");
        EXPECT_EQ(test::Sha256(dir / "picture.jpg"), cover_sha);
        EXPECT_EQ(test::AudioMd5(audio), md5);
    }
}

TEST(Id3v2ChunkInterop, RefusedFilesEndWithCodeFourAndStayAsTheyWere) {
    struct Case {
        const char* name;
        const char* make;  // shell command writing {out}
        int code;
    } cases[] = {
        // Written to a pipe, ffmpeg leaves the RIFF size at 0xFFFFFFFF.
        {"WAV streamed with unknown sizes", "ffmpeg -nostdin -v error -f lavfi -i sine=d=1 -f wav - > {out}",
         Id3v2::ResultContainerTooBig},
        {"AVI, a RIFF file of another form",
         "ffmpeg -nostdin -v error -f lavfi -i sine=d=1 -c:a pcm_s16le -f avi {out}", Id3v2::ResultOtherFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string audio = dir / "song.wav";
        std::string make = c.make;
        make.replace(make.find("{out}"), 5, test::Quote(audio));
        test::MustRun(make);
        const Bytes before = test::ReadFileBytes(audio);
        const std::string tags = WriteTagsFile(dir, "");
        const auto run = test::RunInkstamp({tags, audio});
        EXPECT_EQ(run.exit_code, 4);
        EXPECT_EQ(run.lines.back(), "Error: Error code is " + std::to_string(c.code));
        EXPECT_EQ(test::ReadFileBytes(audio), before);
        EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"song.wav", "tags.ini"}));
    }
}

TEST(Id3v2ChunkInterop, WriteThatFailsLeavesTheFileAsItWas) {
    if (!test::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* name;
        std::size_t trailing;  // bytes after the RIFF chunk make the save a rewrite
        const char* strace;    // {audio}: the audio file
    } cases[] = {
        {"disk full appending the chunk", 0,
         "-P {audio} -e trace=write,pwrite64 -e inject=write,pwrite64:error=ENOSPC:when=1"},
        {"flush of the appended chunk fails", 0, "-e trace=fsync,fdatasync -e inject=fsync,fdatasync:error=EIO:when=1"},
        {"disk full copying the audio into the new file", 128,
         "-e trace=copy_file_range -e inject=copy_file_range:error=ENOSPC:when=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string audio = dir / "song.wav";
        MakeFixture({"", "song.wav", "-c:a pcm_s16le", c.trailing}, audio);
        const std::string tags = WriteTagsFile(dir, "");
        const Bytes before = test::ReadFileBytes(audio);
        std::string options = c.strace;
        if (const auto at = options.find("{audio}"); at != std::string::npos)
            options.replace(at, 7, test::Quote(audio));
        int status = 0;
        // The leak checker cannot run under ptrace.
        const std::string out =
            test::Shell("ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null " + options + " " +
                            test::Quote(INKSTAMP_EXE) + " " + test::Quote(tags) + " " + test::Quote(audio),
                        &status);
        EXPECT_EQ(status, 4) << out;
        EXPECT_NE(out.find("Error: Error code is 6"), std::string::npos) << out;
        EXPECT_EQ(test::ReadFileBytes(audio), before);
        EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"song.wav", "tags.ini"}));
    }
}

// Files that other taggers wrote carry an ID3 chunk of either spelling in
// either container, in front of the audio or behind it. The first one takes
// the new tag and keeps its id; no second chunk is added. A later ID3 chunk
// stays as it was.
TEST(Id3v2ChunkInterop, ChunkOfEitherSpellingTakesTheTag) {
    struct Placed {
        const char* id;
        bool behind;  // behind the audio chunk, else in front of it
    };
    struct Case {
        const char* name;
        Fixture fixture;
        std::vector<Placed> chunks;
    } cases[] = {
        {"WAV, \"ID3 \" in front", kFixtures[0], {{"ID3 ", false}}},
        {"WAV, \"ID3 \" behind", kFixtures[0], {{"ID3 ", true}}},
        {"WAV, \"id3 \" in front", kFixtures[0], {{"id3 ", false}}},
        {"WAV, \"id3 \" behind", kFixtures[0], {{"id3 ", true}}},
        {"RF64, \"ID3 \" in front", kFixtures[3], {{"ID3 ", false}}},
        {"RF64, \"id3 \" behind", kFixtures[3], {{"id3 ", true}}},
        {"AIFF, \"ID3 \" behind", kFixtures[4], {{"ID3 ", true}}},
        {"AIFF, \"id3 \" in front", kFixtures[4], {{"id3 ", false}}},
        {"AIFC, \"ID3 \" in front", kFixtures[5], {{"ID3 ", false}}},
        {"AIFC, \"id3 \" behind", kFixtures[5], {{"id3 ", true}}},
        {"WAV with both, \"ID3 \" first", kFixtures[0], {{"ID3 ", false}, {"id3 ", true}}},
        {"AIFF with both, \"id3 \" first", kFixtures[4], {{"id3 ", false}, {"ID3 ", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string audio = dir / c.fixture.file;
        MakeFixture(c.fixture, audio);
        const std::string old_cover = dir / "old.jpg";
        test::MakeImage(old_cover, 8, 8);
        for (const Placed& chunk : c.chunks) {
            const std::string bare = dir / "bare";
            test::CopyFile(audio, bare);
            test::MustRun(test::Quote(test::ToolPath("add_id3_chunk.py")) + " " + test::Quote(bare) + " " +
                          test::Quote(audio) + " --id '" + chunk.id + "'" + (chunk.behind ? " --behind" : "") +
                          " --title 'Old title' --picture " + test::Quote(old_cover));
        }
        const std::string cover = dir / "front.jpg";
        test::CopyFile(test::SamplePath("cover.jpg"), cover);
        const std::string md5 = test::AudioMd5(audio);
        const Bytes before = test::ReadFileBytes(audio);
        const TopChunks old_top = Walk(before);
        ASSERT_EQ(old_top.later_id3.size(), c.chunks.size() - 1);

        // A title MediaInfo shows whole (it drops characters beyond 16 bits).
        const auto run = test::RunInkstamp({WriteTagsFile(dir, cover, "New title"), audio});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Bytes after = test::ReadFileBytes(audio);
        const TopChunks top = Walk(after);
        EXPECT_EQ(top.chunks_end, top.container_end) << "the chunks fill the container";
        EXPECT_EQ(top.container_end, after.size());
        ASSERT_NE(top.id3_at, 0u);
        EXPECT_EQ(std::string(after.begin() + static_cast<long>(top.id3_at),
                              after.begin() + static_cast<long>(top.id3_at) + 4),
                  c.chunks.front().id);
        EXPECT_EQ(top.id3_at, old_top.id3_at) << "the file's chunk took the tag";
        ASSERT_EQ(top.later_id3.size(), old_top.later_id3.size()) << "no chunk was added";
        if (!top.later_id3.empty()) {
            const auto chunk = [](const Bytes& file, std::size_t at) {
                const std::uint32_t size = Size32(file, at + 4, std::memcmp(file.data(), "FORM", 4) == 0);
                return Range(file, at, at + 8 + size + size % 2);
            };
            EXPECT_EQ(chunk(after, top.later_id3[0]), chunk(before, old_top.later_id3[0])) << "the later chunk stays";
        }

        // mutagen reads the first ID3 chunk of a WAV file in either spelling,
        // but only "ID3 " in AIFF and nothing of RF64: the chunk's tag is
        // then shown to it in front of an MP3 stream.
        const bool aiff_lower_case =
            std::memcmp(after.data(), "FORM", 4) == 0 && c.chunks.front().id == std::string("id3 ");
        const bool mutagen_reads = std::memcmp(after.data(), "RF64", 4) != 0 && !aiff_lower_case;
        const std::set<std::string> frames = MutagenFrames(mutagen_reads ? audio : TagInFrontOfMp3(dir, after, top));
        const std::string cover_sha = test::Sha256(cover);
        EXPECT_EQ(frames.count("id3\tTIT2\tNew title"), 1u);
        EXPECT_EQ(frames.count("id3\tAPIC\tmime=image/jpeg type=3 desc=Front size=" +
                               std::to_string(test::FileSize(cover)) + " sha256=" + cover_sha),
                  1u);
        // MediaInfo 23.04 (and ffmpeg, asked for AIFC) read no "id3 " chunk
        // in AIFF, and of two ID3 chunks they show the last, which this save
        // leaves as it was.
        if (!aiff_lower_case && c.chunks.size() == 1) {
            EXPECT_EQ(CoverAndTitle(c.fixture, audio, dir / "picture.jpg"), "New title\n");
            EXPECT_EQ(test::Sha256(dir / "picture.jpg"), cover_sha);
        }
        EXPECT_EQ(test::AudioMd5(audio), md5);
    }
}
