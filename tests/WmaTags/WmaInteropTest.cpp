// inkstamp's WMA kind on files made by ffmpeg, read back by independent
// readers: mutagen, ffprobe, ExifTool and kid3-cli see every attribute and
// the picture's bytes; the audio decodes the same and lasts as long; a
// second save of the same tag goes in place.
#include <gtest/gtest.h>

#include "AsfFixtures.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

// One kind of source file and cover. name becomes part of the test's name; cover_width decides on
// which side of the 64 KiB limit the picture falls.
struct Layout {
    const char* name;
    const char* ffmpeg;  // output options of the fixture
    bool attached_picture;
    int cover_width;  // 1600: a picture over 64 KiB
};

class WmaLayouts : public ::testing::TestWithParam<Layout> {};

// TrackTotal, DiscNo, AlbumArtist and REPLAYGAIN_TRACK_GAIN have no line in the expected list
// below. That list is compared whole, so the test also fails if one of them turns up in the file.
// The "ä" checks the way from UTF-8 to UTF-16 and back.
const test::TagValues kValues = {
    {"Title", "Title ä"},       {"Artist", "Artist"},     {"Album", "Album"},
    {"Genre", "Rock"},          {"Date", "2024"},         {"TrackNo", "4"},
    {"TrackTotal", "12"},       {"DiscNo", "1"},          {"Comment", "A comment"},
    {"AlbumArtist", "Various"}, {"Composer", "Composer"}, {"REPLAYGAIN_TRACK_GAIN", "-7.1 dB"},
};

// Returns ffprobe's text as it is, line end included. It is compared with another result of the
// same call and never parsed.
std::string Duration(const std::string& path) {
    return test::Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + test::Quote(path));
}

TEST_P(WmaLayouts, EveryReaderSeesEveryAttributeAndThePicture) {
    const Layout layout = GetParam();
    test::TempDir dir;
    const std::string audio = dir / "song.wma", cover = dir / "cover.jpg";
    // The height follows at 4:3, giving 320 x 240 or 1600 x 1200. The quality setting keeps
    // compression low, so that the large cover really passes 64 KiB.
    test::MakeImage(cover, layout.cover_width, layout.cover_width * 3 / 4, "-q:v 1");
    if (layout.attached_picture) {
        // This layout begins with a picture that ffmpeg itself stored, so the save has to replace
        // one and not just add one.
        test::MustRun("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=2 -i " + test::Quote(cover) +
                      " -map 0 -map 1 -c:a wmav2 -c:v copy -disposition:v:0 attached_pic -f asf " + test::Quote(audio));
    } else {
        asftest::MakeWma(audio, layout.ffmpeg);
    }
    // Audio checksum, duration and attribute lines must be taken before inkstamp runs, because it
    // changes this same file.
    const std::string md5 = test::AudioMd5(audio), duration = Duration(audio);
    const auto before = asftest::MutagenLines(audio);
    test::TagValues values = kValues;
    values.push_back({"Cover", cover});
    test::WriteTagsFile(dir / "t.ini", "wma", values);

    auto run = test::RunInkstamp({dir / "t.ini", audio});
    // Fatal, since the checks that follow would mean nothing on a file that was not saved.
    ASSERT_EQ(run.exit_code, 0) << run.lines.back();
    EXPECT_EQ(run.lines.back(), "Saved to file: " + audio);

    // Size and checksum come from the cover file itself, so the expected line demands the very
    // same bytes and not just some picture.
    const std::string picture =
        "asf\tWM/Picture\ttype=3 mime=image/jpeg desc=Cover size=" + std::to_string(test::FileSize(cover)) +
        " sha256=" + test::Sha256(cover);
    std::vector<std::string> expected = {
        "asf\tTitle\tTitle ä",        "asf\tAuthor\tArtist",       "asf\tDescription\tA comment",
        "asf\tWM/Genre\tRock",        "asf\tWM/Track\t4",          "asf\tWM/Year\t2024",
        "asf\tWM/Composer\tComposer", "asf\tWM/AlbumTitle\tAlbum", picture};
    // Stream attributes of the file stay; its file-level ones are replaced.
    for (const std::string& line : before)
        if (line.find(" stream=") != std::string::npos) expected.push_back(line);
    // Order counts as well as content: description texts, then the other file-level attributes,
    // then the stream attributes kept from before. A leftover "Old" title from the first layout
    // would fail here.
    EXPECT_EQ(asftest::MutagenLines(audio), expected);

    // The audio must not change in a save, so its checksum and duration are compared with those
    // taken earlier. The stored file size must match the real one, and the temporary file of a
    // rewrite must be gone.
    EXPECT_EQ(test::AudioMd5(audio), md5);
    EXPECT_EQ(Duration(audio), duration);
    EXPECT_EQ(asftest::FilePropertiesSize(audio), static_cast<std::uint64_t>(test::FileSize(audio)));
    EXPECT_FALSE(test::HasTemporaryFileBeside(audio));

    const std::string probe = test::Shell(
        "ffprobe -v error -show_entries format_tags:stream=codec_type:stream_disposition=attached_pic "
        "-of flat " +
        test::Quote(audio));
    // ffprobe's flat output writes the slash in a key as an underscore, so WM/Track is looked for
    // as WM_Track. The whole output is printed on failure, as a missing tag says little by itself.
    for (const char* tag : {"title=\"Title ä\"", "artist=\"Artist\"", "album=\"Album\"", "genre=\"Rock\"",
                            "composer=\"Composer\"", "comment=\"A comment\"", "WM_Track=\"4\"", "WM_Year=\"2024\""})
        EXPECT_NE(probe.find(tag), std::string::npos) << tag << "\n" << probe;
    // ffmpeg shows a picture of the extended description as an attached
    // picture; one over 64 KiB lives in the metadata library, which it skips.
    const bool picture_stream = probe.find("attached_pic=1") != std::string::npos;
    // Just the 1600-pixel cover is expected without a picture stream. The value length in the
    // extended description has 16 bits, so a larger picture has to go to the library.
    EXPECT_EQ(picture_stream, layout.attached_picture || layout.cover_width < 1600) << probe;

    // A missing tool prints a note and does not use GTEST_SKIP, which would leave the test here
    // and drop the checks further down.
    if (test::HaveTool("exiftool")) {
        // The picture goes through a pipe straight into the checksum, so its raw bytes never pass
        // through a string. cut keeps the 64 hex digits and a line end, hence the added "\n".
        EXPECT_EQ(test::Shell("exiftool -b -Picture " + test::Quote(audio) + " | sha256sum | cut -c1-64"),
                  test::Sha256(cover) + "\n");
        EXPECT_EQ(test::Shell("exiftool -s3 -Title -Author -AlbumTitle -Composer " + test::Quote(audio)),
                  "Title ä\nArtist\nAlbum\nComposer\n");
    } else {
        std::cout << "[ SKIPPED ] exiftool is not installed (scripts/install-deps test)\n";
    }
    if (test::HaveTool("kid3-cli")) {
        const std::string out = dir / "kid3.jpg";
        // kid3-cli writes the picture to a file, and that file's checksum is compared with the
        // cover's.
        test::Shell("kid3-cli -c \"get picture:'" + out + "'\" " + test::Quote(audio));
        EXPECT_EQ(test::Sha256(out), test::Sha256(cover));
        EXPECT_EQ(test::Shell("kid3-cli -c 'get title' -c 'get artist' -c 'get album' " + test::Quote(audio)),
                  "Title ä\nArtist\nAlbum\n");
    } else {
        std::cout << "[ SKIPPED ] kid3-cli is not installed (scripts/install-deps test)\n";
    }

    // The same tag again fits the room the first save left: in place.
    const auto bytes = test::ReadFileBytes(audio);
    const unsigned long inode = test::Inode(audio);
    run = test::RunInkstamp({dir / "t.ini", audio});
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(test::Inode(audio), inode);
    EXPECT_EQ(test::ReadFileBytes(audio), bytes);
}

// The four layouts cover old tags to replace, a file without descriptions, a picture already there
// and a picture too large for the extended description. The last argument names each case after
// its layout; GoogleTest allows letters, digits and underscores there, so the names hold nothing
// else.
INSTANTIATE_TEST_SUITE_P(Ffmpeg, WmaLayouts,
                         ::testing::Values(Layout{"tagged", "-metadata title=Old -metadata artist=Old", false, 320},
                                           Layout{"no_descriptions", "-map_metadata -1 -fflags +bitexact", false, 320},
                                           Layout{"attached_picture", "", true, 320},
                                           Layout{"picture_over_64KiB", "", false, 1600}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty Composer and a cover that does not exist are left out without failing the save. The
// error line is printed, but the rest is still written and the exit code stays 0.
TEST(WmaBranch, EmptyValuesAndAMissingCoverWriteNothingOfThem) {
    test::TempDir dir;
    const std::string audio = dir / "song.wma";
    asftest::MakeWma(audio);
    test::WriteTagsFile(dir / "t.ini", "wma",
                        {{"Title", "T"}, {"Composer", ""}, {"DiscNo", "2"}, {"Cover", dir / "missing.jpg"}});
    const auto run = test::RunInkstamp({dir / "t.ini", audio});
    // The last five lines are compared in order, so the message about the image must come between
    // the start of writing and the saving. Lines printed earlier are not looked at.
    const std::vector<std::string> tail(run.lines.end() - 5, run.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Tag type to write is WMA.", "Starting to write tags.",
                                              "Error: Image not found: " + dir / "missing.jpg", "Saving to file.",
                                              "Saved to file: " + audio}));
    EXPECT_EQ(run.exit_code, 0);
    // The title alone is left: neither the empty Composer nor DiscNo may leave a trace.
    EXPECT_EQ(asftest::MutagenLines(audio), (std::vector<std::string>{"asf\tTitle\tT"}));
}

TEST(WmaBranch, FileThatIsNotAsfIsReportedAndLeftAsItWas) {
    test::TempDir dir;
    const std::string audio = dir / "song.wma";
    // An MP3 under a .wma name: the content has to decide, as the name and the tag type both say
    // WMA.
    test::MakeAudio(audio, "-f mp3");
    const auto bytes = test::ReadFileBytes(audio);
    test::WriteTagsFile(dir / "t.ini", "wma", {{"Title", "T"}});
    const auto run = test::RunInkstamp({dir / "t.ini", audio});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.lines.back(), "Error: Error code is 5");
    // The bytes are compared in full, so a refused file must not be touched at all.
    EXPECT_EQ(test::ReadFileBytes(audio), bytes);
}

}  // namespace
