/*
 * Lists the save routes under test and, for each, builds the files it needs and cuts out the audio
 * bytes that a save must leave alone. A row of the table drives both functions: its start and
 * cover settings decide what MakeRouteFiles puts in the folder, and its audio setting decides how
 * AudioBytesOf finds the range. The paths returned by the first are the input of the second.
 * AudioBytesOf reads the start file as it is on disk, so it has to be called before the save under
 * test runs.
 */
#include "SaveRoutes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace savefaults {

namespace {

// Half a second of audio keeps every file under 50 KB: a save's calls are
// the same for a small file as for a large one, but for the copy of a rewrite.
constexpr double kSeconds = 0.5;

// With version 0 ffmpeg writes no ID3v2 tag of its own, so the untagged file really has none.
constexpr const char* kMp3 = "-c:a libmp3lame -id3v2_version 0";
constexpr const char* kWav = "-bitexact";
constexpr const char* kAac = "-c:a aac";
constexpr const char* kAlac = "-c:a alac";
constexpr const char* kFlac = "-c:a flac";
constexpr const char* kOggFlac = "-c:a flac -f ogg";
constexpr const char* kOpus = "-c:a libopus";
constexpr const char* kVorbis = "-c:a libvorbis";
constexpr const char* kWma = "-c:a wmav2";

// The first save's title; an in-place Ogg save needs a comment header of
// the same length, so those routes write a title of as many letters.
constexpr const char* kFirstTitle = "First";

using S = TStart;
using H = TShape;
using C = TCover;

}  // namespace

// The cover mostly decides the shape: after a first save with the small cover, the small one again
// leaves the tag about as large as it was, while the large one outgrows it. Rows that end at the
// shape take TAudio::Packets by default.
const TRoute kRoutes[] = {
    {"mp3_id3v2_in_place", "id3v2", ".mp3", kMp3, S::TaggedOnce, "Second title", C::Small, H::SameSize},
    {"mp3_id3v2_rewrite", "id3v2", ".mp3", kMp3, S::TaggedOnce, "Third title", C::Large, H::Rewrite},
    {"wav_chunk_in_place", "id3v2", ".wav", kWav, S::TaggedOnce, "Second title", C::Small, H::SameSize},
    {"wav_chunk_appended", "id3v2", ".wav", kWav, S::Untagged, "Second title", C::Small, H::Grows},
    {"wav_chunk_growing", "id3v2", ".wav", kWav, S::TaggedOnce, "Third title", C::Large, H::Grows},
    {"wav_chunk_rewrite", "id3v2", ".wav", kWav, S::ChunkInFront, "Second title", C::Small, H::Rewrite},
    {"aiff_chunk_in_place", "id3v2", ".aiff", kWav, S::TaggedOnce, "Second title", C::Small, H::SameSize},
    {"aiff_chunk_appended", "id3v2", ".aiff", kWav, S::Untagged, "Second title", C::Small, H::Grows},
    {"aiff_chunk_growing", "id3v2", ".aiff", kWav, S::TaggedOnce, "Third title", C::Large, H::Grows},
    {"aiff_chunk_rewrite", "id3v2", ".aiff", kWav, S::ChunkInFront, "Second title", C::Small, H::Rewrite},
    {"apev2_new", "apev2", ".mp3", kMp3, S::Untagged, "Second title", C::Small, H::Grows, TAudio::InFront},
    {"apev2_growing", "apev2", ".mp3", kMp3, S::TaggedOnce, "Third title", C::Large, H::Grows, TAudio::InFront},
    {"apev2_shrinking", "apev2", ".mp3", kMp3, S::TaggedOnceLarge, "Second title", C::Small, H::Shrinks,
     TAudio::InFront},
    {"mp4_in_place", "mp4", ".m4a", kAac, S::TaggedOnce, "Second title", C::Small, H::SameSize},
    {"mp4_rebuild", "mp4", ".m4a", kAac, S::TaggedOnce, "Third title", C::Large, H::Rewrite},
    {"alac_in_place", "alac", ".m4a", kAlac, S::TaggedOnce, "Second title", C::Small, H::SameSize},
    {"alac_rebuild", "alac", ".m4a", kAlac, S::TaggedOnce, "Third title", C::Large, H::Rewrite},
    {"flac_in_place", "flac", ".flac", kFlac, S::TaggedOnce, "Second title", C::Small, H::SameSize},
    {"flac_rewrite", "flac", ".flac", kFlac, S::TaggedOnce, "Third title", C::Large, H::Rewrite},
    {"ogg_flac_in_place", "flac", ".oga", kOggFlac, S::TaggedOnce, "Second title", C::Small, H::SameSize,
     TAudio::PacketsToEnd},
    {"ogg_flac_rewrite", "flac", ".oga", kOggFlac, S::TaggedOnce, "Third title", C::Large, H::Rewrite},
    {"opus_in_place", "ogg", ".opus", kOpus, S::TaggedOnce, "Fifth", C::Small, H::SameSize, TAudio::PacketsToEnd},
    {"opus_rewrite", "ogg", ".opus", kOpus, S::TaggedOnce, "Third title", C::Large, H::Rewrite},
    {"vorbis_in_place", "ogg", ".ogg", kVorbis, S::TaggedOnce, "Fifth", C::Small, H::SameSize, TAudio::PacketsToEnd},
    {"vorbis_rewrite", "ogg", ".ogg", kVorbis, S::TaggedOnce, "Third title", C::Large, H::Rewrite},
    {"wma_in_place", "wma", ".wma", kWma, S::TaggedOnce, "Second title", C::Small, H::SameSize},
    {"wma_rewrite", "wma", ".wma", kWma, S::TaggedOnce, "Third title", C::Large, H::Rewrite},
};
// The header declares the array without a bound, so other files cannot take its size themselves.
const std::size_t kRouteCount = std::size(kRoutes);

// Apart from the extension the file names are fixed, so a second route made in the same folder
// overwrites the first one's files. Both tags files name the covers by path, so the folder must
// last until the save has run.
TRouteFiles MakeRouteFiles(const TRoute& route, const std::string& folder) {
    const std::string small = folder + "/small.jpg", large = folder + "/large.jpg";
    test::MakeImage(small, 64, 48);
    test::MakeImage(large, 320, 240, "-q:v 2");
    TRouteFiles files;
    files.untagged = folder + "/untagged" + route.extension;
    files.start = folder + "/start" + route.extension;
    files.tags = folder + "/save.ini";
    test::MakeAudio(files.untagged, route.ffmpeg, kSeconds);
    switch (route.start) {
    case TStart::Untagged:
        // A copy, so that the untagged file keeps its bytes when the start file is saved to;
        // AudioBytesOf compares the two for APEv2.
        test::CopyFile(files.untagged, files.start);
        break;
    case TStart::ChunkInFront:
        test::MustRun(test::Quote(test::ToolPath("add_id3_chunk.py")) + " " + test::Quote(files.untagged) + " " +
                      test::Quote(files.start));
        break;
    case TStart::TaggedOnce:
    case TStart::TaggedOnceLarge: {
        test::CopyFile(files.untagged, files.start);
        // Type and artist match those of the save under test, so only title and cover can change
        // the tag's size. In apev2_shrinking the large cover goes in here and the small one
        // replaces it later.
        const std::string first = test::WriteTagsFile(folder + "/first.ini", route.type,
                                                      {{"Title", kFirstTitle},
                                                       {"Artist", "Someone"},
                                                       {"Cover", route.start == TStart::TaggedOnce ? small : large}});
        const test::RunResult run = test::RunInkstamp({first, files.start});
        // ASSERT_EQ cannot be used in a function that returns a value, so after a failure the
        // paths are still returned.
        EXPECT_EQ(run.exit_code, 0) << "the first save of the start file failed";
        break;
    }
    }
    // This only writes the tags file; running the save is left to the caller.
    test::WriteTagsFile(
        files.tags, route.type,
        {{"Title", route.title}, {"Artist", "Someone"}, {"Cover", route.cover == TCover::Small ? small : large}});
    return files;
}

TAudioBytes AudioBytesOf(const TRoute& route, const TRouteFiles& files) {
    TAudioBytes audio;
    const test::Bytes start = test::ReadFileBytes(files.start);
    if (route.audio == TAudio::InFront) {
        // The range starts at 0, the default of from, and ends where the untagged file ended; what
        // follows is the tag.
        audio.to = test::FileSize(files.untagged);
        const test::Bytes untagged = test::ReadFileBytes(files.untagged);
        // The size is compared first because std::equal would otherwise read past the end of a
        // shorter start file.
        EXPECT_TRUE(start.size() >= untagged.size() && std::equal(untagged.begin(), untagged.end(), start.begin()))
            << "the start file does not begin with the untagged file";
    } else {
        std::istringstream lines(
            test::Shell("ffprobe -v error -select_streams a:0 -show_entries packet=pos,size "
                        "-of default=nw=1 " +
                        test::Quote(files.start)));
        // Holds the size until the pos line of the same packet, which ffprobe prints after it
        // whatever order the entries are asked in. Packets with size=400 pos=1000 and size=410
        // pos=1400 give the range 1000 to 1810.
        std::int64_t size = 0;
        // Position 0 is a valid one, so -1 stands for no packet found yet.
        audio.from = -1;
        for (std::string line; std::getline(lines, line);) {
            // Without an equals sign, npos + 1 wraps to 0 and the whole line is kept, to be judged
            // by the digit check.
            const std::string text = line.substr(line.find('=') + 1);
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) continue;  // N/A
            const std::int64_t value = std::stoll(text);
            if (line.rfind("size=", 0) == 0) size = value;
            if (line.rfind("pos=", 0) == 0 && value >= 0) {
                audio.from = audio.from < 0 ? value : std::min(audio.from, value);
                audio.to = std::max(audio.to, value + size);
            }
        }
        // Ogg pages have headers of their own between the packet data, so the last packet's
        // position plus its size can fall short of the end of the file.
        if (route.audio == TAudio::PacketsToEnd) audio.to = static_cast<std::int64_t>(start.size());
    }
    EXPECT_GE(audio.from, 0) << "ffprobe found no audio packet in the start file";
    EXPECT_LT(audio.from, audio.to);
    // The checks above do not stop the function. With no packet found, from is -1 and to is 0;
    // this makes from 0, and the bytes come out empty.
    audio.from = std::max<std::int64_t>(audio.from, 0);
    audio.to = std::min<std::int64_t>(audio.to, static_cast<std::int64_t>(start.size()));
    // The inner max turns a range whose end lies before its start into an empty one.
    audio.bytes.assign(start.begin() + audio.from, start.begin() + std::max(audio.from, audio.to));
    return audio;
}

}  // namespace savefaults
