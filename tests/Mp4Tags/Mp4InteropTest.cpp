// inkstamp's MP4 and ALAC tags on real files made by ffmpeg, in every layout
// the save has to handle, as four independent readers see them; the decoded
// audio is the same before and after, and a second identical run changes
// no byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "Mp4Fixture.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

// One file layout: the name becomes part of the test's name, so it may hold only letters, digits
// and underscores, and the other two go to MakeM4a as they are. Empty operations keep the order
// ffmpeg writes, with moov last.
struct TLayoutCase {
    const char* name;
    const char* codec;
    const char* operations;
};

// Sixteen values that make fourteen items, as each number shares an item with its total. No two
// texts are alike, and the sort names differ from the plain ones, so a value that lands in the
// wrong item is noticed.
const test::TagValues kValues = {
    {"Title", "Morning Tone"},
    {"Artist", "The Sine Waves"},
    {"Album", "Pure Tones"},
    {"Genre", "Synthwave"},
    {"Date", "2024"},
    {"TrackNo", "3"},
    {"TrackTotal", "12"},
    {"DiscNo", "1"},
    {"DiscTotal", "2"},
    {"Comment", "tuned to A"},
    {"AlbumArtist", "Various"},
    {"Composer", "Oscillator"},
    {"NameSort", "Tone, Morning"},
    {"ArtistSort", "Sine Waves"},
    {"AlbumArtistSort", "Various A"},
    {"AlbumSort", "Tones, Pure"},
};

// Compares whole lines, so a longer value that merely contains the wanted one does not count.
bool Has(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

class Mp4Layouts : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(Mp4Layouts, EveryReaderSeesEveryItemAndTheAudioIsKept) {
    const TLayoutCase& c = GetParam();
    test::TempDir dir;
    const std::string audio = dir / "a.m4a", cover = dir / "cover.jpg";
    mp4test::MakeM4a(audio, c.codec, c.operations);
    test::MakeImage(cover, 160, 120);
    // Taken before inkstamp touches the file, as the measure for the audio afterwards.
    const std::string md5 = test::AudioMd5(audio);
    // A copy, because the cover's path lies in this test's own folder and cannot be part of the
    // shared constant.
    test::TagValues values = kValues;
    values.push_back({"Cover", cover});
    // The type is mp4 for the files with the alac codec as well, so the same fifteen items are
    // expected in every layout.
    const std::string tags = test::WriteTagsFile(dir / "t.ini", "mp4", values);

    const auto run = test::RunInkstamp({tags, audio});
    ASSERT_EQ(run.exit_code, 0) << run.lines.back();
    // When moov grows in front of the media, the audio moves and the chunk offsets must move by
    // the same distance. An offset left behind would make the decoder read other bytes and change
    // this sum.
    EXPECT_EQ(test::AudioMd5(audio), md5);
    EXPECT_FALSE(test::HasTemporaryFileBeside(audio));
    const test::Bytes picture = test::ReadFileBytes(cover);

    // mutagen shows the items under their own four-letter types, so this is the check of which
    // item each value went to; the readers below translate the types into names of their own.
    const auto mutagen = mp4test::MutagenLines(audio);
    for (const char* line :
         {"mp4\t\u00A9nam\tMorning Tone", "mp4\t\u00A9ART\tThe Sine Waves", "mp4\t\u00A9alb\tPure Tones",
          "mp4\t\u00A9gen\tSynthwave", "mp4\t\u00A9day\t2024", "mp4\ttrkn\t(3, 12)", "mp4\tdisk\t(1, 2)",
          "mp4\t\u00A9cmt\ttuned to A", "mp4\taART\tVarious", "mp4\t\u00A9wrt\tOscillator", "mp4\tsonm\tTone, Morning",
          "mp4\tsoar\tSine Waves", "mp4\tsoaa\tVarious A", "mp4\tsoal\tTones, Pure"})
        EXPECT_TRUE(Has(mutagen, line)) << line;
    EXPECT_EQ(mutagen.size(), 15u);  // the fourteen texts and the cover; ffmpeg's own item is gone
    // Size and hash together stand for the picture's bytes, and format 13 marks it as JPEG.
    EXPECT_TRUE(
        Has(mutagen, "mp4\tcovr\tformat=13 size=" + std::to_string(picture.size()) + " sha256=" + test::Sha256(cover)));

    // ffprobe prints a number and its total as one text, so 3 and 12 are expected as "3/12".
    const auto ffprobe = mp4test::FfprobeTags(audio);
    const std::map<std::string, std::string> expected = {{"title", "Morning Tone"},
                                                         {"artist", "The Sine Waves"},
                                                         {"album", "Pure Tones"},
                                                         {"genre", "Synthwave"},
                                                         {"date", "2024"},
                                                         {"track", "3/12"},
                                                         {"disc", "1/2"},
                                                         {"comment", "tuned to A"},
                                                         {"album_artist", "Various"},
                                                         {"composer", "Oscillator"},
                                                         {"sort_name", "Tone, Morning"},
                                                         {"sort_artist", "Sine Waves"},
                                                         {"sort_album_artist", "Various A"},
                                                         {"sort_album", "Tones, Pure"}};
    // A missing tag is compared as "", which reports its key and goes on to the next one, where
    // at() alone would throw and end the test.
    for (const auto& [key, value] : expected) EXPECT_EQ(ffprobe.count(key) ? ffprobe.at(key) : "", value) << key;
    EXPECT_EQ(mp4test::FfmpegCover(audio), picture);

    // In mediainfo's naming Track is the title, Performer the artist and Part the disc. Position
    // and total are separate fields, so 3 of 12 gives "3" for the position.
    EXPECT_EQ(mp4test::MediainfoField(audio, "Track"), "Morning Tone");
    EXPECT_EQ(mp4test::MediainfoField(audio, "Performer"), "The Sine Waves");
    EXPECT_EQ(mp4test::MediainfoField(audio, "Album/Performer"), "Various");
    EXPECT_EQ(mp4test::MediainfoField(audio, "Track/Position"), "3");
    EXPECT_EQ(mp4test::MediainfoField(audio, "Part/Position_Total"), "2");
    EXPECT_EQ(mp4test::MediainfoField(audio, "Composer"), "Oscillator");
    EXPECT_EQ(mp4test::MediainfoCover(audio), picture);

    const auto atomic = mp4test::AtomicParsleyLines(audio);
    // Prints a note in place of GTEST_SKIP, which would return from the test before the repeated
    // run below and mark it as skipped although three readers have already checked the file.
    if (atomic.empty()) {
        std::cout << "AtomicParsley is not installed (scripts/install-deps test); its checks are skipped\n";
    } else {
        for (const char* line : {"Atom \"\u00A9nam\" contains: Morning Tone", "Atom \"\u00A9gen\" contains: Synthwave",
                                 "Atom \"trkn\" contains: 3 of 12", "Atom \"disk\" contains: 1 of 2",
                                 "Atom \"soal\" contains: Tones, Pure", "Atom \"covr\" contains: 1 piece of artwork"})
            EXPECT_TRUE(Has(atomic, line)) << line;
        // Compared with the cover file itself, as for ffmpeg and mediainfo, so each reader is held
        // to the source and not to another reader's result.
        EXPECT_EQ(mp4test::AtomicParsleyCover(audio), picture);
    }

    // The same run again finds its own list and room: nothing changes.
    const test::Bytes saved = test::ReadFileBytes(audio);
    ASSERT_EQ(test::RunInkstamp({tags, audio}).exit_code, 0);
    EXPECT_EQ(test::ReadFileBytes(audio), saved);
}

// Where moov comes last, it can grow without moving the audio; where it comes first, growth beyond
// the free room shifts the media and every chunk offset. The layouts therefore pair both orders
// with lists and containers that are there or absent, with room to spare, and with 64-bit offsets.
// A new layout needs a name of its own, since GoogleTest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(
    Files, Mp4Layouts,
    ::testing::Values(TLayoutCase{"AacMoovLast", "aac", ""}, TLayoutCase{"AacMoovFirst", "aac", "moov-first"},
                      TLayoutCase{"AlacMoovLast", "alac", ""}, TLayoutCase{"AlacMoovFirst", "alac", "moov-first"},
                      TLayoutCase{"NoUdta", "aac", "moov-first no-udta"}, TLayoutCase{"NoMeta", "aac", "no-meta"},
                      TLayoutCase{"MetaWithoutItems", "aac", "moov-first no-ilst"},
                      TLayoutCase{"MetaWithoutHandler", "alac", "moov-first no-hdlr"},
                      TLayoutCase{"RoomBehindItems", "aac", "moov-first meta-free=8000"},
                      TLayoutCase{"FreeBehindMoov", "aac", "moov-first free-after-moov=64"},
                      TLayoutCase{"LargeMdatHeader", "alac", "mdat64"},
                      TLayoutCase{"Co64MoovFirst", "aac", "co64 moov-first"},
                      TLayoutCase{"Co64MoovLast", "alac", "co64"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
