/*
 * Checks how the text of a tags file becomes a TTags record: the line and section rules, the key
 * for each field, and the choice of text encoding. Most tests pass bytes straight to ReadTagsText;
 * the last goes through ReadTagsFile to cover a missing and a locked file. The result tells
 * whether the type is a known tag kind, and the fields are filled either way.
 */
#include "inkstamp/TagsFile.h"

#include <gtest/gtest.h>

#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/TextEncoding.h"
#include "support/TestSupport.h"

namespace {

// Converts each char to an unsigned byte, so a Latin-1 E9, which is -23 where char is signed,
// becomes 233 as it would be read from a file.
std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Builds the file as an editor would save it in the given encoding: the byte order mark first,
// then the converted text.
std::vector<unsigned char> WithMark(const Platform::TEncoding& encoding, const std::string& text) {
    std::vector<unsigned char> out = encoding.GetPreamble();
    const auto body = encoding.GetBytes(text);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

struct Case {
    const char* name;
    std::string text;
    // A pointer to member, so that each row can name the one field it checks and a single loop
    // serves them all.
    std::string TTags::*field;
    std::string expected;
    // The expected return value. It is false for rows without a type, yet their fields must still
    // be filled: "Comment=a=b" alone gives the comment "a=b" and false.
    bool known;
};

}  // namespace

TEST(TagsFile, ParsingRules) {
    // Where something occurs twice, the first one counts, for keys and sections alike. After
    // [tag], [other] and a second [tag], the Artist in the last section is not read and stays
    // empty, although the first [tag] had no Artist.
    const Case cases[] = {
        {"blanks around = and after the value are trimmed, case kept", "[taginfo]\n  type = FLAC  \t\n",
         &TTags::TagType, "FLAC", true},
        {"section and key match in any letter case", "[TAGINFO]\nType=apev2\n[TAG]\nTITLE=x\n", &TTags::Title, "x",
         true},
        {"further = belong to the value", "[tag]\nComment=a=b\n", &TTags::Comment, "a=b", false},
        {"quotes are kept", "[tag]\nTitle=\"quoted\"\n", &TTags::Title, "\"quoted\"", false},
        {"CR line ends", "[taginfo]\rtype=ogg\r[tag]\rArtist=cr\r", &TTags::Artist, "cr", true},
        {"CR LF line ends", "[taginfo]\r\ntype=wma\r\n[tag]\r\nAlbum=crlf\r\n", &TTags::Album, "crlf", true},
        {"comment lines are skipped", "[tag]\n;Title=no\nTitle=yes\n", &TTags::Title, "yes", false},
        {"lines before the first section are ignored", "Title=early\n[tag]\nArtist=a\n", &TTags::Title, "", false},
        {"a line without = is no entry", "[tag]\nTitle\nTitle=later\n", &TTags::Title, "later", false},
        {"the first entry of a key wins", "[tag]\nGenre=first\ngenre=second\n", &TTags::Genre, "first", false},
        {"a repeated section adds nothing", "[tag]\nTitle=one\n[other]\n[tag]\nArtist=two\n", &TTags::Artist, "",
         false},
        {"section names are trimmed", "[  tag ]\nDate=2024\n", &TTags::Date, "2024", false},
        {"empty value", "[taginfo]\ntype=id3v2\n[tag]\nTitle=\n", &TTags::Title, "", true},
        {"replay gain keys", "[tag]\nreplaygain_track_peak=0.98\n", &TTags::ReplayGainTrackPeak, "0.98", false},
        {"a type without a tag section is known", "[taginfo]\ntype=mp4\n", &TTags::Cover, "", true},
        {"alac is a known kind", "[taginfo]\ntype=ALAC\n", &TTags::TagType, "ALAC", true},
        {"vorbis is not a tag kind", "[taginfo]\ntype=vorbis\n", &TTags::TagType, "vorbis", false},
        {"blank and control characters trimmed", "\t[tag]\x01\n\x02 Cover = /x/front.jpg \x03\n", &TTags::Cover,
         "/x/front.jpg", false},
    };
    for (const auto& c : cases) {
        TTags tags;
        // Shows in the row whose Title stands before the first section: it expects an empty title,
        // so a leftover "stale" would fail it.
        tags.Title = "stale";  // every field is filled anew
        EXPECT_EQ(ReadTagsText(Bytes(c.text), tags), c.known) << c.name;
        EXPECT_EQ(tags.*c.field, c.expected) << c.name;
    }
}

TEST(TagsFile, EveryKeyFillsItsField) {
    // Each key gets its own number, so two keys that were swapped or filled the same field would
    // show up as a wrong value.
    const std::string text =
        "[taginfo]\ntype=apev2\n[tag]\nTitle=1\nArtist=2\nAlbum=3\nGenre=4\nDate=5\nTrackNo=6\nTrackTotal=7\nDiscNo=8\n"
        "DiscTotal=9\nComment=10\nAlbumArtist=11\nComposer=12\nNameSort=13\nArtistSort=14\nAlbumArtistSort=15\n"
        "AlbumSort=16\nCover=17\nREPLAYGAIN_ALBUM_GAIN=18\nREPLAYGAIN_ALBUM_PEAK=19\nREPLAYGAIN_TRACK_GAIN=20\n"
        "REPLAYGAIN_TRACK_PEAK=21\n";
    TTags t;
    ASSERT_TRUE(ReadTagsText(Bytes(text), t));
    // Listed in the same order as the keys in the text above, because the comparison goes by
    // position.
    const std::vector<std::string> got{t.TagType,
                                       t.Title,
                                       t.Artist,
                                       t.Album,
                                       t.Genre,
                                       t.Date,
                                       t.TrackNo,
                                       t.TrackTotal,
                                       t.DiscNo,
                                       t.DiscTotal,
                                       t.Comment,
                                       t.AlbumArtist,
                                       t.Composer,
                                       t.NameSort,
                                       t.ArtistSort,
                                       t.AlbumArtistSort,
                                       t.AlbumSort,
                                       t.Cover,
                                       t.ReplayGainAlbumGain,
                                       t.ReplayGainAlbumPeak,
                                       t.ReplayGainTrackGain,
                                       t.ReplayGainTrackPeak};
    std::vector<std::string> want{"apev2"};
    // The bound is the number of keys under [tag]; a new key needs a line in the text, an entry in
    // the list above and a higher bound.
    for (int i = 1; i <= 21; ++i) want.push_back(std::to_string(i));
    EXPECT_EQ(got, want);
}

TEST(TagsFile, ByteOrderMarksPickTheEncoding) {
    // The title has characters of two, three and four bytes in UTF-8. The last one, U+1F3B5, lies
    // beyond U+FFFF and takes the surrogate pair D83C DFB5 in UTF-16, so the UTF-16 rows also test
    // that pairs are joined again.
    const std::string text = "[taginfo]\r\ntype=flac\r\n[tag]\r\nTitle=Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\r\n";
    for (const auto* encoding :
         {&Platform::TEncoding::UTF8(), &Platform::TEncoding::UTF16LE(), &Platform::TEncoding::UTF16BE()}) {
        TTags tags;
        EXPECT_TRUE(ReadTagsText(WithMark(*encoding, text), tags));
        // Whatever the file's encoding, the field holds UTF-8, and the mark does not stop the
        // first section from being found.
        EXPECT_EQ(tags.Title, "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5");
    }
}

// Without a mark, a text whose bytes are well-formed UTF-8 with a character
// beyond ASCII (as Notepad saves it) is UTF-8; any other text is read in the
// system's 8-bit code page, as the same bytes always were.
TEST(TagsFile, WithoutAMarkWellFormedUtf8IsUtf8AndAnythingElseTheCodePage) {
    // One bad sequence decides for the whole text: in C3 A9 74 E9 the first two bytes are a valid
    // letter, but E9 is followed by a line end instead of a continuation byte, so all of it is
    // read in the code page. C0 AF is a two-byte form of "/", and ED A0 80 would be the surrogate
    // U+D800; UTF-8 allows neither.
    const struct {
        const char* name;
        std::string title;  // the bytes in the file
        bool utf8;
    } cases[] = {
        {"accented letters", "Caf\xC3\xA9 M\xC3\xBCller", true},
        {"beyond U+FFFF", "\xF0\x9F\x8E\xB5 \xE3\x82\xAB\xE3\x83\x90\xE3\x83\xBC", true},
        {"a replacement character itself", "x\xEF\xBF\xBDy", true},
        {"ASCII only", "Plain Title", false},
        {"Latin-1 letters", "Caf\xE9 M\xFCller", false},
        {"Latin-1 letter pair that looks like a lead byte", "\xC3\xA9t\xE9", false},
        {"a cut sequence at the end", "Caf\xC3", false},
        {"an overlong sequence", "\xC0\xAF", false},
        {"a surrogate in UTF-8 form", "\xED\xA0\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "[taginfo]\r\ntype=flac\r\n[tag]\r\nTitle=" + c.title + "\r\n";
        TTags tags;
        ASSERT_TRUE(ReadTagsText(Bytes(text), tags));
        const std::vector<std::uint8_t> title(c.title.begin(), c.title.end());
        // The code page differs between systems, so the expected title is decoded with the same
        // default encoding instead of being written out here.
        EXPECT_EQ(tags.Title, c.utf8 ? c.title : Platform::TEncoding::Default().GetString(title));
    }
}

// A missing file is an ordinary result, false with an emptied record, while a file that exists but
// cannot be opened raises an exception.
TEST(TagsFile, MissingFileGivesEmptyRecordAndLockedFileRaises) {
    test::TempDir dir;
    TTags tags;
    tags.Title = "stale";
    EXPECT_FALSE(ReadTagsFile(dir / "missing.ini", tags));
    EXPECT_EQ(tags.Title, "");

    test::WriteFileText(dir / "t.ini", "[taginfo]\ntype=apev2\n[tag]\nTitle=x\n");
    // Reading the file once while it is free shows that the exception below comes from the lock
    // and not from the content.
    EXPECT_TRUE(ReadTagsFile(dir / "t.ini", tags));
    EXPECT_EQ(tags.Title, "x");
    // The lock also holds against a second open in the same process, so no child process is needed
    // here. It must come after the read above, which would otherwise fail.
    Platform::TFileStream writer(dir / "t.ini", Platform::FileOpenMode::Exclusive);
    EXPECT_THROW(ReadTagsFile(dir / "t.ini", tags), Platform::EFOpenError);
}
