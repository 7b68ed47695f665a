// The APEv2 branch of inkstamp, run as a program: its console lines and
// exit codes, and the items mutagen finds in the file afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ApeFixtures.h"
#include "ApeTags/ApeTag.h"
#include "Platform/FileStream.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

using apetest::Bytes;

namespace {

struct Fixture {
    test::TempDir dir;
    std::string ini = dir / "tags.ini";
    std::string audio = dir / "song.mp3";
    std::string cover = dir / "front.jpg";

    Fixture() {
        test::MakeAudio(audio, "-c:a libmp3lame");
        test::MakeImage(cover, 40, 30);
    }
    void Tags(const test::TagValues& values) { test::WriteTagsFile(ini, "apev2", values); }
    // The lines after the five banner lines.
    std::vector<std::string> Run(int expected_exit) {
        test::RunResult r = test::RunInkstamp({ini, audio});
        EXPECT_EQ(r.exit_code, expected_exit);
        EXPECT_EQ(r.err, "");
        EXPECT_GE(r.lines.size(), 5u);
        if (r.lines.size() < 5) return {};
        return std::vector<std::string>(r.lines.begin() + 5, r.lines.end());
    }
    // The lines of a run: the cover's lines before the save, the save's after.
    std::vector<std::string> Expected(const std::vector<std::string>& cover_lines,
                                      const std::vector<std::string>& save_lines) const {
        std::vector<std::string> lines = {"Reading tags from tags.ini and writing to song.mp3",
                                          "Tag type to write is APEv2.", "Starting to write tags."};
        lines.insert(lines.end(), cover_lines.begin(), cover_lines.end());
        lines.push_back("Saving to file.");
        lines.insert(lines.end(), save_lines.begin(), save_lines.end());
        return lines;
    }
};

// Every value a tags file can hold, the cover last.
test::TagValues AllValues(const std::string& cover) {
    return {{"Title", "Tïtle"},
            {"Artist", "Artist"},
            {"Album", "Album"},
            {"Genre", "Genre"},
            {"Date", "2024"},
            {"TrackNo", "03"},
            {"TrackTotal", "12"},
            {"DiscNo", "1"},
            {"DiscTotal", "2"},
            {"Comment", "A comment"},
            {"AlbumArtist", "Album Artist"},
            {"Composer", "Composer"},
            {"NameSort", "Name sort"},
            {"ArtistSort", "Artist sort"},
            {"AlbumArtistSort", "Album artist sort"},
            {"AlbumSort", "Album sort"},
            {"REPLAYGAIN_ALBUM_GAIN", "-1.00 dB"},
            {"REPLAYGAIN_ALBUM_PEAK", "0.9"},
            {"REPLAYGAIN_TRACK_GAIN", "-2.00 dB"},
            {"REPLAYGAIN_TRACK_PEAK", "0.8"},
            {"Cover", cover}};
}

std::vector<std::string> TextItems(const std::string& cover_path) {
    return {"REPLAYGAIN_ALBUM_GAIN\ttext -1.00 dB",
            "REPLAYGAIN_ALBUM_PEAK\ttext 0.9",
            "REPLAYGAIN_TRACK_GAIN\ttext -2.00 dB",
            "REPLAYGAIN_TRACK_PEAK\ttext 0.8",
            "Title\ttext Tïtle",
            "Artist\ttext Artist",
            "Album\ttext Album",
            "Genre\ttext Genre",
            "Year\ttext 2024",
            "Track\ttext 03",
            "TrackTotal\ttext 12",
            "DISCNUMBER\ttext 1",
            "DiscTotal\ttext 2",
            "Comment\ttext A comment",
            "AlbumArtist\ttext Album Artist",
            "Composer\ttext Composer",
            "NameSort\ttext Name sort",
            "ArtistSort\ttext Artist sort",
            "AlbumArtistSort\ttext Album artist sort",
            "AlbumSort\ttext Album sort",
            "Cover\ttext " + cover_path};
}

TEST(ApeBranch, AllValuesAndACover) {
    Fixture f;
    f.Tags(AllValues(f.cover));
    const Bytes before = test::ReadFileBytes(f.audio);
    const std::int64_t decoded = apetest::DecodedLength(f.audio);
    const std::string decoded_md5 = apetest::DecodedPrefixMd5(f.audio, decoded);
    EXPECT_EQ(f.Run(0), f.Expected({}, {"Saved to file: " + f.audio}));

    std::vector<std::string> items = {apetest::PictureLine("Cover Art (Front)", "Cover Art (front)", f.cover)};
    for (const std::string& line : TextItems(f.cover)) items.push_back(line);
    EXPECT_EQ(apetest::MutagenItems(f.audio), items);
    const Bytes after = test::ReadFileBytes(f.audio);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "audio bytes changed";
    EXPECT_EQ(apetest::DecodedPrefixMd5(f.audio, decoded), decoded_md5);
}

// A tag in the file before the run: keys the branch writes take the new
// value in the place of their first item (in any letter case, under the
// branch's spelling) and later items of those keys go; other items keep
// their place and bytes; keys the tag lacks are appended in the branch's
// order. A second run with the same values leaves every byte as it is.
TEST(ApeBranch, LoadedItemsTakeTheNewValuesInPlace) {
    struct Case {
        const char* name;
        std::function<apetest::RawTag(const Fixture&)> loaded;  // no items: the file has no tag
        std::function<test::TagValues(const Fixture&)> values;
        std::function<std::vector<std::string>(const Fixture&)> items;  // what mutagen lists afterwards
    } cases[] = {
        {"no tag: the items of a first run", [](const Fixture&) { return apetest::RawTag{}; },
         [](const Fixture& f) { return AllValues(f.cover); },
         [](const Fixture& f) {
             std::vector<std::string> items = {apetest::PictureLine("Cover Art (Front)", "Cover Art (front)", f.cover)};
             for (const std::string& line : TextItems(f.cover)) items.push_back(line);
             return items;
         }},
        // Earlier builds wrote the picture as a binary "Cover" item: it takes
        // the new picture under the key other readers know, in its place.
        {"a tag of an earlier run with other values",
         [](const Fixture& f) {
             apetest::RawTag raw;
             raw.items = {{"Cover", apetest::PictureValue("Cover Art (front)", f.dir / "old.jpg"), 2},
                          {"REPLAYGAIN_TRACK_GAIN", "-9.00 dB"},
                          {"Title", "Old title"},
                          {"Artist", "Old artist"},
                          {"Track", "7"},
                          {"Cover", f.dir / "old.jpg"}};
             return raw;
         },
         [](const Fixture& f) {
             return test::TagValues{{"Title", "New title"},
                                    {"Artist", "New artist"},
                                    {"TrackNo", "3"},
                                    {"REPLAYGAIN_TRACK_GAIN", "-2.00 dB"},
                                    {"Cover", f.cover}};
         },
         [](const Fixture& f) {
             return std::vector<std::string>{apetest::PictureLine("Cover Art (Front)", "Cover Art (front)", f.cover),
                                             "REPLAYGAIN_TRACK_GAIN\ttext -2.00 dB",
                                             "Title\ttext New title",
                                             "Artist\ttext New artist",
                                             "Track\ttext 3",
                                             "Cover\ttext " + f.cover};
         }},
        {"another tagger's tag: upper-case keys, repeats, items of its own, its own cover items",
         [](const Fixture& f) {
             apetest::RawTag raw;
             raw.items = {{"TITLE", "Old title"},
                          {"Catalog", "CAT-1"},
                          {"Cover Art (Back)", apetest::PictureValue("back.jpg", f.dir / "old.jpg"), 2},
                          {"Cover Art (Front)", apetest::PictureValue("front.jpg", f.dir / "old.jpg"), 2},
                          {"COVER", apetest::PictureValue("", f.dir / "old.jpg"), 2},
                          {"ARTIST", "Old artist"},
                          {"title", "Second title"},
                          {"cover", apetest::PictureValue("again", f.dir / "old.jpg"), 2},
                          {"Genre", "Jazz", 1},  // read only
                          {"Unused", ""},        // an empty item: dropped at the save
                          {"COVER", "old.jpg"}};
             return raw;
         },
         [](const Fixture& f) {
             return test::TagValues{{"Title", "New title"},
                                    {"Artist", "New artist"},
                                    {"Genre", "Rock"},
                                    {"Album", "New album"},
                                    {"Cover", f.cover}};
         },
         [](const Fixture& f) {
             return std::vector<std::string>{"Title\ttext New title",
                                             "Catalog\ttext CAT-1",
                                             apetest::PictureLine("Cover Art (Back)", "back.jpg", f.dir / "old.jpg"),
                                             apetest::PictureLine("Cover Art (Front)", "Cover Art (front)", f.cover),
                                             "Artist\ttext New artist",
                                             "Genre\ttext Rock",
                                             "Cover\ttext " + f.cover,
                                             "Album\ttext New album"};
         }},
        {"empty values in the tags file leave the loaded items as they are",
         [](const Fixture&) {
             apetest::RawTag raw;
             raw.items = {{"Genre", "Jazz"}, {"Title", "Old title"}, {"GENRE", "Bop"}, {"Cover", "old.jpg"}};
             return raw;
         },
         [](const Fixture&) {
             return test::TagValues{{"Title", "New title"}, {"Genre", ""}, {"Comment", ""}, {"Cover", ""}};
         },
         [](const Fixture&) {
             return std::vector<std::string>{"Genre\ttext Jazz", "Title\ttext New title", "GENRE\ttext Bop",
                                             "Cover\ttext old.jpg"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        test::MakeImage(f.dir / "old.jpg", 20, 20);
        const apetest::RawTag raw = c.loaded(f);
        if (!raw.items.empty())
            test::WriteFileBytes(f.audio, apetest::Concat(test::ReadFileBytes(f.audio), apetest::Build(raw)));
        f.Tags(c.values(f));
        const std::int64_t decoded = apetest::DecodedLength(f.audio);
        const std::string audio_md5 = apetest::DecodedPrefixMd5(f.audio, decoded);
        f.Run(0);
        EXPECT_EQ(apetest::MutagenItems(f.audio), c.items(f));
        EXPECT_EQ(apetest::DecodedPrefixMd5(f.audio, decoded), audio_md5);

        const Bytes first = test::ReadFileBytes(f.audio);
        const auto inode = test::Inode(f.audio);
        f.Run(0);
        EXPECT_EQ(test::ReadFileBytes(f.audio), first) << "the second run changed the file";
        EXPECT_EQ(test::Inode(f.audio), inode);
    }
}

// What three independent readers show after runs over a tag that another
// tagger wrote: each field once, with the new value.
TEST(ApeBranch, ReadersShowEachFieldOnceWithTheNewValue) {
    Fixture f;
    apetest::RawTag raw;
    raw.items = {{"TITLE", "Old title"}, {"ARTIST", "Old artist"}, {"Genre", "Jazz"},   {"GENRE", "Bop"},
                 {"TRACK", "7"},         {"Title", "Old again"},   {"Artist", "Again"}, {"Year", "1999"}};
    test::WriteFileBytes(f.audio, apetest::Concat(test::ReadFileBytes(f.audio), apetest::Build(raw)));
    f.Tags({{"Title", "New title"},
            {"Artist", "New artist"},
            {"Genre", "Rock"},
            {"TrackNo", "3"},
            {"Date", "2024"},
            {"Cover", f.cover}});
    f.Run(0);
    f.Run(0);
    EXPECT_EQ(test::Shell("mediainfo --Inform='General;%Title%|%Performer%|%Genre%|%Track/Position%|%Recorded_Date%' " +
                          test::Quote(f.audio)),
              "New title|New artist|Rock|3|2024\n");
    const std::string picture_size = std::to_string(test::FileSize(f.cover));
    EXPECT_EQ(
        apetest::ExiftoolFields(f.audio),
        (std::vector<std::string>{"Title: New title", "Artist: New artist", "Genre: Rock", "Track: 3", "Year: 2024",
                                  "CoverArtFrontDesc: Cover Art (front)",
                                  "CoverArtFront: (Binary data " + picture_size + " bytes, use -b option to extract)",
                                  "Cover: " + f.cover}));
    EXPECT_EQ(
        apetest::MutagenItems(f.audio),
        (std::vector<std::string>{
            "Title\ttext New title", "Artist\ttext New artist", "Genre\ttext Rock", "Track\ttext 3", "Year\ttext 2024",
            apetest::PictureLine("Cover Art (Front)", "Cover Art (front)", f.cover), "Cover\ttext " + f.cover}));
}

// A "Cover" item that holds a path (the cover was missing) keeps the path,
// and the picture of a later run is added as an item of its own.
TEST(ApeBranch, PathItemStaysWhenThePictureComes) {
    Fixture f;
    const std::string later = f.dir / "later.jpg";
    f.Tags({{"Title", "T"}, {"Cover", later}});
    EXPECT_EQ(f.Run(0), f.Expected({"Error: Not found image"}, {"Saved to file: " + f.audio}));
    EXPECT_EQ(apetest::MutagenItems(f.audio), (std::vector<std::string>{"Title\ttext T", "Cover\ttext " + later}));
    test::CopyFile(f.cover, later);
    EXPECT_EQ(f.Run(0), f.Expected({}, {"Saved to file: " + f.audio}));
    EXPECT_EQ(apetest::MutagenItems(f.audio),
              (std::vector<std::string>{"Title\ttext T", "Cover\ttext " + later,
                                        apetest::PictureLine("Cover Art (Front)", "Cover Art (front)", later)}));
}

TEST(ApeBranch, CoverEmptyOrMissing) {
    {
        SCOPED_TRACE("empty");
        Fixture f;
        f.Tags({{"Title", "Song"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}, {"Cover", ""}});
        EXPECT_EQ(f.Run(0), f.Expected({"Error: Not found image"}, {"Saved to file: " + f.audio}));
        EXPECT_EQ(apetest::MutagenItems(f.audio),
                  (std::vector<std::string>{"REPLAYGAIN_TRACK_PEAK\ttext 0.5", "Title\ttext Song"}));
    }
    {
        SCOPED_TRACE("missing");
        Fixture f;
        const std::string missing = f.dir / "nope.png";
        f.Tags({{"Title", "Song"}, {"Cover", missing}});
        EXPECT_EQ(f.Run(0), f.Expected({"Error: Not found image"}, {"Saved to file: " + f.audio}));
        EXPECT_EQ(apetest::MutagenItems(f.audio),
                  (std::vector<std::string>{"Title\ttext Song", "Cover\ttext " + missing}));
    }
}

// A picture too large for an item's 32-bit size (a sparse 5 GB file) is
// refused; the other items are saved.
TEST(ApeBranch, PictureTooLargeForAnItem) {
    Fixture f;
    const std::string huge = f.dir / "huge.jpg";
    test::Shell("truncate -s 5G " + test::Quote(huge));
    f.Tags({{"Title", "Song"}, {"Cover", huge}});
    EXPECT_EQ(f.Run(0), f.Expected({"Error: Cannot write artwork file."}, {"Saved to file: " + f.audio}));
    EXPECT_EQ(apetest::MutagenItems(f.audio), (std::vector<std::string>{"Title\ttext Song", "Cover\ttext " + huge}));
}

// Save failures: exit code 4 after the three lines, the file unchanged.
TEST(ApeBranch, SaveFailures) {
    {
        SCOPED_TRACE("nothing to write");
        Fixture f;
        f.Tags({});  // a tags file without a [tag] section
        const Bytes before = test::ReadFileBytes(f.audio);
        EXPECT_EQ(f.Run(4), f.Expected({"Error: Not found image"},
                                       {"Error saving to file: " + f.audio, "Error: Error code is 2"}));
        EXPECT_EQ(test::ReadFileBytes(f.audio), before);
    }
    {
        SCOPED_TRACE("tag size reaching into the audio");
        Fixture f;
        apetest::RawTag raw;
        raw.items = {{"Title", "old"}};
        raw.tag_size = 32 + 8 + 6 + 3 + 100;
        const Bytes before = apetest::Concat(test::ReadFileBytes(f.audio), apetest::Build(raw));
        test::WriteFileBytes(f.audio, before);
        f.Tags({{"Title", "New"}});
        EXPECT_EQ(f.Run(4), f.Expected({"Error: Not found image"},
                                       {"Error saving to file: " + f.audio, "Error: Error code is 7"}));
        EXPECT_EQ(test::ReadFileBytes(f.audio), before);
    }
}

// A tag that is there but cannot be loaded is never saved over with only
// the new items: the run reports the load's code where the save's would be,
// and the file keeps its tag byte for byte.
TEST(ApeBranch, TagThatCannotBeLoadedIsKept) {
    struct Case {
        const char* name;
        std::function<void(apetest::RawTag&)> change;  // of a sound tag
        bool held;                                     // another of our processes holds the file
        int code;
    } cases[] = {
        {"held by another process", [](apetest::RawTag&) {}, true, ApeTags::apeCannotOpen},
        // A larger count is read (the items end at the footer); a smaller
        // one leaves items the walk cannot account for.
        {"count smaller than the items", [](apetest::RawTag& t) { t.count = 1; }, false, ApeTags::apeCorrupt},
        {"unknown version", [](apetest::RawTag& t) { t.version = 3000; }, false, ApeTags::apeBadVersion},
        {"tag size smaller than the footer", [](apetest::RawTag& t) { t.tag_size = 16; }, false, ApeTags::apeCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        apetest::RawTag raw;
        raw.items = {{"Title", "old"}, {"Artist", "kept"}};
        c.change(raw);
        const Bytes before = apetest::Concat(test::ReadFileBytes(f.audio), apetest::Build(raw));
        test::WriteFileBytes(f.audio, before);
        f.Tags({{"Title", "New"}});
        std::optional<Platform::TFileStream> holder;
        if (c.held) holder.emplace(f.audio, Platform::FileOpenMode::Exclusive);
        EXPECT_EQ(f.Run(4), f.Expected({"Error: Not found image"}, {"Error saving to file: " + f.audio,
                                                                    "Error: Error code is " + std::to_string(c.code)}));
        holder.reset();
        EXPECT_EQ(test::ReadFileBytes(f.audio), before);
    }
}

// A file without an APEv2 tag, or with only an ID3v1 block, is tagged.
TEST(ApeBranch, FileWithoutATagIsTagged) {
    for (const bool id3v1 : {false, true}) {
        SCOPED_TRACE(id3v1 ? "ID3v1 block" : "no tag at all");
        Fixture f;
        if (id3v1)
            test::WriteFileBytes(f.audio, apetest::Concat(test::ReadFileBytes(f.audio), apetest::Id3v1Block("old")));
        f.Tags({{"Title", "New"}});
        EXPECT_EQ(f.Run(0), f.Expected({"Error: Not found image"}, {"Saved to file: " + f.audio}));
        EXPECT_EQ(apetest::MutagenItems(f.audio), std::vector<std::string>{"Title\ttext New"});
        const Bytes after = test::ReadFileBytes(f.audio);
        if (id3v1) EXPECT_TRUE(std::equal(after.end() - 128, after.end(), apetest::Id3v1Block("old").begin()));
    }
}

// The save writes in place at the end of the file. A process that dies in
// the middle of it (here: the file-size limit stops its write) leaves every
// byte before the tag as it was.
TEST(ApeBranch, KilledDuringTheSaveLeavesTheAudio) {
    Fixture f;
    f.Tags(AllValues(f.cover));
    const Bytes before = test::ReadFileBytes(f.audio);
    const std::int64_t limit = static_cast<std::int64_t>(before.size()) + 1000;  // the tag needs more
    int status = 0;
    test::Shell("prlimit --fsize=" + std::to_string(limit) + " " + test::Quote(INKSTAMP_EXE) + " " +
                    test::Quote(f.ini) + " " + test::Quote(f.audio) + " >/dev/null 2>&1",
                &status);
    EXPECT_NE(status, 0);
    const Bytes after = test::ReadFileBytes(f.audio);
    EXPECT_LE(static_cast<std::int64_t>(after.size()), limit);
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "audio bytes changed";
}

}  // namespace
