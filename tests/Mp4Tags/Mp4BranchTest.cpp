// The MP4 and ALAC branch of inkstamp: which items the tags file's values
// become, and what only the ALAC kind writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "Mp4Fixture.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// The items of the file's ilst: type (as text, "\u00A9" for A9) and the
// payload of their first data atom as hex.
std::map<std::string, std::string> Items(const std::string& path) {
    // ItemList gives no bytes when the file has no list, so the map is then empty and the loop
    // below does not start. The loop begins at 8, behind the header of ilst itself.
    const test::Bytes ilst = mp4test::ItemList(path);
    std::map<std::string, std::string> items;
    for (std::size_t at = 8; at + 8 <= ilst.size();) {
        const std::size_t size = std::size_t{ilst[at]} << 24 | ilst[at + 1] << 16 | ilst[at + 2] << 8 | ilst[at + 3];
        // A lone A9 byte is not valid UTF-8, so it becomes the two-byte sign that the expected
        // maps are written with; the other three letters are copied as they are.
        std::string type = ilst[at + 4] == 0xA9 ? "\u00A9" : std::string(1, static_cast<char>(ilst[at + 4]));
        type.append(ilst.begin() + static_cast<long>(at) + 5, ilst.begin() + static_cast<long>(at) + 8);
        // Freeform items all share the type "----" and would overwrite each other in the map, and
        // their data atom is not their first child. For the others the payload starts at 24: 8
        // bytes of item header, 8 of data header, 4 of value type and 4 of locale. The title "x"
        // makes an item of 25 bytes, which leaves "78".
        if (type != "----")
            items[type] =
                test::Hex({ilst.begin() + static_cast<long>(at) + 24, ilst.begin() + static_cast<long>(at + size)});
        at += size;
    }
    return items;
}

// The path points into the caller's TempDir, so it is of use only while that folder lives.
struct TTagRun {
    test::RunResult result;
    std::string audio;
};

// Makes the audio only when the folder has none, so a second call with the same dir tags the file
// the first one left. The codec is AAC whatever type is asked for.
TTagRun Tag(const test::TempDir& dir, const std::string& type, const test::TagValues& values) {
    const std::string audio = dir / "a.m4a";
    if (!std::filesystem::exists(audio)) mp4test::MakeM4a(audio, "aac");
    return {test::RunInkstamp({test::WriteTagsFile(dir / "t.ini", type, values), audio}), audio};
}

}  // namespace

TEST(Mp4Branch, NumbersGenreAndEmptyValues) {
    const struct {
        const char* name;
        test::TagValues values;
        std::map<std::string, std::string> items;
    } cases[] = {
        {"track and total, disc without total",
         {{"Title", "x"}, {"TrackNo", "3"}, {"TrackTotal", "12"}, {"DiscNo", "1"}, {"DiscTotal", ""}},
         {{"\u00A9nam", "78"}, {"gnre", "00 00"}, {"trkn", "00 00 00 03 00 0C 00 00"}, {"disk", "00 00 00 01 00 00"}}},
        {"3/12 is no number",
         {{"Title", "x"}, {"TrackNo", "3/12"}, {"TrackTotal", ""}},
         {{"\u00A9nam", "78"}, {"gnre", "00 00"}}},
        {"numbers keep 16 bits; a sign is allowed",
         {{"Title", "x"}, {"TrackNo", "65537"}, {"TrackTotal", "+2"}, {"DiscNo", "1.5"}},
         {{"\u00A9nam", "78"}, {"gnre", "00 00"}, {"trkn", "00 00 00 01 00 02 00 00"}}},
        {"empty comment, genre in the list",
         {{"Title", "x"}, {"Comment", ""}, {"Genre", "rock"}},
         {{"\u00A9nam", "78"}, {"gnre", "00 12"}}},
        {"genre outside the list", {{"Genre", "Synthwave"}}, {{"\u00A9gen", "53 79 6E 74 68 77 61 76 65"}}},
    };
    for (const auto& c : cases) {
        // A new folder for each case, since Tag would otherwise reuse a file that already has
        // items.
        test::TempDir dir;
        const TTagRun run = Tag(dir, "mp4", c.values);
        ASSERT_EQ(run.result.exit_code, 0) << c.name;
        EXPECT_EQ(Items(run.audio), c.items) << c.name;
    }
}

TEST(Mp4Branch, CoverTypeComesFromThePictureAndAMissingCoverIsSilent) {
    test::TempDir dir;
    test::MakeImage(dir / "c.png", 32, 24);
    test::MakeImage(dir / "c.jpg", 32, 24);
    // PNG bytes under a .jpg name: the expected format 14 (PNG, where 13 is JPEG) shows that the
    // content decides.
    test::CopyFile(dir / "c.png", dir / "png-named.jpg");
    const struct {
        const char* cover;
        const char* line_start;
    } cases[] = {{"c.png", "mp4\tcovr\tformat=14 "},
                 {"c.jpg", "mp4\tcovr\tformat=13 "},
                 {"png-named.jpg", "mp4\tcovr\tformat=14 "}};
    // The cases share one folder, so from the second on the file already has a cover; the count of
    // exactly one below compares size and hash, and so the new picture.
    for (const auto& c : cases) {
        const TTagRun run = Tag(dir, "mp4", {{"Title", "x"}, {"Cover", dir / c.cover}});
        ASSERT_EQ(run.result.exit_code, 0) << c.cover;
        const auto lines = mp4test::MutagenLines(run.audio);
        EXPECT_TRUE(std::count(lines.begin(), lines.end(),
                               c.line_start + std::string("size=") + std::to_string(test::FileSize(dir / c.cover)) +
                                   " sha256=" + test::Sha256(dir / c.cover)) == 1)
            << c.cover;
    }
    // The file still has the cover of the last case here, so finding no covr also shows that a
    // save does not carry the old picture over.
    const TTagRun run = Tag(dir, "mp4", {{"Title", "x"}, {"Cover", dir / "missing.jpg"}});
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.lines.back(), "Saved to file: " + run.audio);
    EXPECT_EQ(Items(run.audio).count("covr"), 0u);
}

TEST(Mp4Branch, OnlyAlacGetsReplayGainAsFreeformItems) {
    const test::TagValues values = {{"Title", "x"},
                                    {"REPLAYGAIN_ALBUM_GAIN", "-6.5 dB"},
                                    {"REPLAYGAIN_TRACK_GAIN", "-7.1 dB"},
                                    {"REPLAYGAIN_TRACK_PEAK", "0.99"}};
    // The audio is AAC in all three rounds, so it is the type in the tags file that decides, in
    // either letter case, and not the codec.
    for (const char* type : {"alac", "ALAC", "mp4"}) {
        test::TempDir dir;
        const TTagRun run = Tag(dir, type, values);
        ASSERT_EQ(run.result.exit_code, 0) << type;
        // The message repeats the type as the tags file spells it, "ALAC" included.
        EXPECT_EQ(run.result.lines[run.result.lines.size() - 4], std::string("Tag type to write is ") + type + ".");
        const auto tags = mp4test::FfprobeTags(run.audio);
        const bool alac = std::string(type) != "mp4";
        // An absent tag is read as "", which lets one comparison serve both kinds.
        EXPECT_EQ(tags.count("REPLAYGAIN_ALBUM_GAIN") ? tags.at("REPLAYGAIN_ALBUM_GAIN") : "", alac ? "-6.5 dB" : "");
        EXPECT_EQ(tags.count("REPLAYGAIN_TRACK_PEAK") ? tags.at("REPLAYGAIN_TRACK_PEAK") : "", alac ? "0.99" : "");
        EXPECT_EQ(tags.count("REPLAYGAIN_ALBUM_PEAK"), 0u) << type;  // empty values write nothing
    }
}

TEST(Mp4Branch, AFileThatIsNoMp4IsReportedAndLeftAlone) {
    test::TempDir dir;
    const std::string audio = dir / "a.m4a";
    // The explicit -f mp3 is needed because ffmpeg would pick the container from the .m4a name.
    test::MakeAudio(audio, "-c:a libmp3lame -f mp3");
    const test::Bytes before = test::ReadFileBytes(audio);
    const auto run = test::RunInkstamp({test::WriteTagsFile(dir / "t.ini", "mp4", {{"Title", "x"}}), audio});
    EXPECT_EQ(run.exit_code, 4);
    // Stops the test here if there is too little output, as the next check indexes the last line
    // but one.
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[run.lines.size() - 2], "Error saving to file: " + audio);
    EXPECT_TRUE(run.lines.back() == "Error: Error code is 13" || run.lines.back() == "Error: Error code is 14")
        << run.lines.back();
    EXPECT_EQ(test::ReadFileBytes(audio), before);
}
