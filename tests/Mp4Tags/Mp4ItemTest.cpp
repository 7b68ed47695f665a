// Item atoms as the setters build them, byte for byte, and the item list
// operations the branch relies on.
#include <gtest/gtest.h>

#include <functional>

#include "Mp4Tags/Mp4Tag.h"
#include "Platform/Endian.h"
#include "support/Bytes.h"

using namespace Mp4Tags;
using test::FromHex;
using test::Hex;

// Checks the MP4 tag model in memory, from four-byte types through the setters to the finished
// item list. Setters fill a tag's list of atoms, whose data atoms hold a type number and a byte
// stream, and BuildItemList turns that list into bytes compared with hand-written hex. Later tests
// cover how setters find, replace and drop items, how deletion renumbers the list, and how an item
// without content counts as nothing. The order of calls within a test matters, since the expected
// counts and positions build on the earlier calls.
TEST(Mp4Item, TypesComeFromTheLowByteOfEachCharacter) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"\u00A9nam", "A9 6E 61 6D"}, {"gen", "67 65 6E 00"},
        {"", "00 00 00 00"},          {"REPLAYGAIN_ALBUM_GAIN", "52 45 50 4C"},
        {"trkn", "74 72 6B 6E"},
    };
    for (const auto& c : cases) {
        const TAtomID id = TextToAtomID(c.text);
        EXPECT_EQ(Hex({id.begin(), id.end()}), c.bytes) << c.text;
        // This holds for the 21-character name too, although the id carries just R, E, P, L, so a
        // match on the type does not tell long names apart.
        EXPECT_TRUE(AtomIDEquals(id, c.text));
    }
}

// The whole ilst a tag with one setter call writes.
TEST(Mp4Item, SettersWriteTheseExactItems) {
    // Sizes nest and include their own headers. For "Abc" the data atom is 8 (header) + 4 (type, 1
    // for text) + 4 (zeros) + 3 = 19 (0x13), and the item is 8 + 19 = 27 (0x1B). Track, disc and
    // listed genres use type 0 with 16-bit numbers; the track payload ends in two more zero bytes,
    // the disc payload does not. The freeform item adds up to 8 + 28 + 33 + 20 = 89 (0x59).
    const struct {
        const char* name;
        std::function<void(TMP4Tag&)> set;
        const char* ilst;  // hex, behind the 8-byte ilst header
    } cases[] = {
        {"text", [](TMP4Tag& t) { t.SetText("\u00A9nam", "Abc"); },
         "00 00 00 1B A9 6E 61 6D  00 00 00 13 64 61 74 61 00 00 00 01 00 00 00 00 41 62 63"},
        {"UTF-8 text", [](TMP4Tag& t) { t.SetText("\u00A9ART", "\u00C9"); },
         "00 00 00 1A A9 41 52 54  00 00 00 12 64 61 74 61 00 00 00 01 00 00 00 00 C3 89"},
        {"track and total", [](TMP4Tag& t) { t.SetTrack(3, 12); },
         "00 00 00 20 74 72 6B 6E  00 00 00 18 64 61 74 61 00 00 00 00 00 00 00 00 00 00 00 03 00 0C 00 00"},
        {"total without track", [](TMP4Tag& t) { t.SetTrack(0, 12); },
         "00 00 00 20 74 72 6B 6E  00 00 00 18 64 61 74 61 00 00 00 00 00 00 00 00 00 00 00 00 00 0C 00 00"},
        {"largest track", [](TMP4Tag& t) { t.SetTrack(65535, 65535); },
         "00 00 00 20 74 72 6B 6E  00 00 00 18 64 61 74 61 00 00 00 00 00 00 00 00 00 00 FF FF FF FF 00 00"},
        {"disc and total", [](TMP4Tag& t) { t.SetDisc(1, 2); },
         "00 00 00 1E 64 69 73 6B  00 00 00 16 64 61 74 61 00 00 00 00 00 00 00 00 00 00 00 01 00 02"},
        {"genre in the list, any case", [](TMP4Tag& t) { t.SetGenre("rock"); },
         "00 00 00 1A 67 6E 72 65  00 00 00 12 64 61 74 61 00 00 00 00 00 00 00 00 00 12"},
        {"genre with symbols", [](TMP4Tag& t) { t.SetGenre("Rock & Roll"); },
         "00 00 00 1A 67 6E 72 65  00 00 00 12 64 61 74 61 00 00 00 00 00 00 00 00 00 4F"},
        {"first genre", [](TMP4Tag& t) { t.SetGenre("Blues"); },
         "00 00 00 1A 67 6E 72 65  00 00 00 12 64 61 74 61 00 00 00 00 00 00 00 00 00 01"},
        {"last genre", [](TMP4Tag& t) { t.SetGenre("SYNTHPOP"); },
         "00 00 00 1A 67 6E 72 65  00 00 00 12 64 61 74 61 00 00 00 00 00 00 00 00 00 94"},
        {"empty genre is entry 0", [](TMP4Tag& t) { t.SetGenre(""); },
         "00 00 00 1A 67 6E 72 65  00 00 00 12 64 61 74 61 00 00 00 00 00 00 00 00 00 00"},
        {"genre outside the list", [](TMP4Tag& t) { t.SetGenre("Synthwave"); },
         "00 00 00 21 A9 67 65 6E  00 00 00 19 64 61 74 61 00 00 00 01 00 00 00 00 53 79 6E 74 68 77 61 76 65"},
        {"genre with a trailing blank is not trimmed", [](TMP4Tag& t) { t.SetGenre("Rock "); },
         "00 00 00 1D A9 67 65 6E  00 00 00 15 64 61 74 61 00 00 00 01 00 00 00 00 52 6F 63 6B 20"},
        {"freeform text", [](TMP4Tag& t) { t.SetFreeformText("REPLAYGAIN_TRACK_PEAK", "0.99"); },
         "00 00 00 59 2D 2D 2D 2D"
         "  00 00 00 1C 6D 65 61 6E 00 00 00 00 63 6F 6D 2E 61 70 70 6C 65 2E 69 54 75 6E 65 73"
         "  00 00 00 21 6E 61 6D 65 00 00 00 00 52 45 50 4C 41 59 47 41 49 4E 5F 54 52 41 43 4B 5F 50 45 41 4B"
         "  00 00 00 14 64 61 74 61 00 00 00 01 00 00 00 00 30 2E 39 39"},
    };
    for (const auto& c : cases) {
        TMP4Tag tag;
        c.set(tag);
        const test::Bytes ilst = tag.BuildItemList();
        // The iterators below step 8 bytes in, which would run past the end of a shorter list.
        ASSERT_GE(ilst.size(), 8u) << c.name;
        test::Bytes header;
        // The size in the ilst header counts the header itself, so it equals the length of the
        // whole buffer.
        Platform::PutBE32(header, static_cast<std::uint32_t>(ilst.size()));
        EXPECT_EQ(Hex({ilst.begin(), ilst.begin() + 8}), Hex(test::Concat(header, test::TextBytes("ilst")))) << c.name;
        // The expected text goes through FromHex and Hex so that its double blanks, there to set
        // the atoms apart, do not count.
        EXPECT_EQ(Hex({ilst.begin() + 8, ilst.end()}), Hex(FromHex(c.ilst))) << c.name;
        EXPECT_EQ(tag.CalculateTagSize(), ilst.size()) << c.name;
    }
}

TEST(Mp4Item, CoverBytesGoUnchangedWithTheTypeTheCallerSets) {
    const struct {
        std::uint32_t type;
        const char* picture;
    } cases[] = {{13, "FF D8 FF E0 00 10"}, {14, "89 50 4E 47 0D 0A 1A 0A"}, {0, "42 4D"}};
    for (const auto& c : cases) {
        TMP4Tag tag;
        TMP4AtomData* data = tag.AddAtom("covr")->AddData();
        data->Stream.WriteBytes(FromHex(c.picture));
        data->DataType = c.type;
        const test::Bytes picture = FromHex(c.picture);
        // Template of both headers with the sizes left at zero. For the 6-byte picture the item
        // becomes 24 + 6 = 30 and the data atom 16 + 6 = 22. Patching just the lowest byte of each
        // size works while the totals stay below 256, so a longer sample would need the higher
        // bytes too.
        test::Bytes expected = FromHex("00 00 00 00 63 6F 76 72 00 00 00 00 64 61 74 61 00 00 00 00 00 00 00 00");
        expected[3] = static_cast<std::uint8_t>(24 + picture.size());
        expected[11] = static_cast<std::uint8_t>(16 + picture.size());
        expected[19] = static_cast<std::uint8_t>(c.type);
        const test::Bytes ilst = tag.BuildItemList();
        EXPECT_EQ(Hex({ilst.begin() + 8, ilst.end()}), Hex(test::Concat(expected, picture)));
    }
}

TEST(Mp4Item, SettersReplaceOrRemoveTheFirstItemOfTheirType) {
    TMP4Tag tag;
    tag.SetText("\u00A9nam", "First");
    tag.SetText("\u00A9nam", "Second");
    ASSERT_EQ(tag.Count(), 1);
    EXPECT_EQ(tag.Atoms[0]->DataAtoms[0]->Stream.Bytes(), test::TextBytes("Second"));

    // Removing an item that is not there still reports success.
    EXPECT_TRUE(tag.SetText("\u00A9cmt", ""));  // nothing to remove, nothing added
    EXPECT_EQ(tag.Count(), 1);
    tag.SetDisc(1, 2);
    tag.SetTrack(3, 0);
    // Zero for both numbers removes the item, whereas a zero track with a total, as in SetTrack(0,
    // 12), is still written.
    tag.SetDisc(0, 0);
    tag.SetTrack(0, 0);
    EXPECT_EQ(tag.Count(), 1);
    tag.SetText("\u00A9nam", "");
    EXPECT_EQ(tag.Count(), 0);
    // An empty list has size 0, not the 8 bytes of a bare ilst header.
    EXPECT_EQ(tag.CalculateTagSize(), 0u);

    tag.SetFreeformText("REPLAYGAIN_ALBUM_GAIN", "-6.5 dB");
    tag.SetFreeformText("REPLAYGAIN_TRACK_GAIN", "-7.1 dB");
    // Freeform items are told apart by their full name: this call replaces the album value at
    // position 0 and leaves the track value alone.
    tag.SetFreeformText("REPLAYGAIN_ALBUM_GAIN", "-6.0 dB");
    ASSERT_EQ(tag.Count(), 2);
    EXPECT_EQ(tag.Atoms[0]->DataAtoms[0]->Stream.Bytes(), test::TextBytes("-6.0 dB"));
    tag.SetFreeformText("REPLAYGAIN_ALBUM_GAIN", "");
    ASSERT_EQ(tag.Count(), 1);
    // The track gain moved up from position 1, and its stored Index has to follow.
    EXPECT_EQ(tag.Atoms[0]->Index, 0);
}

TEST(Mp4Item, ListKeepsOrderAndIndexesThroughAddAndDelete) {
    TMP4Tag tag;
    TMP4Atom* first_cover = tag.AddAtom("covr");
    // AddAtom appends even when the type is already present; replacing is left to the setters.
    tag.AddAtom("covr");
    tag.AddAtom("\u00A9nam");
    EXPECT_EQ(tag.FindAtom("covr"), first_cover);
    EXPECT_EQ(tag.FindAtom("gnre"), nullptr);

    // With three items the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(tag.DeleteAtom(3));
    EXPECT_FALSE(tag.DeleteAtom(-1));
    EXPECT_EQ(tag.Count(), 3);
    EXPECT_TRUE(tag.DeleteAtom(1));
    ASSERT_EQ(tag.Count(), 2);
    // The same pointer shows that the second cover went and that the remaining atom was not
    // recreated.
    EXPECT_EQ(tag.Atoms[0].get(), first_cover);
    EXPECT_TRUE(AtomIDEquals(tag.Atoms[1]->ID, "\u00A9nam"));
    // The name item started at index 2 and must now say 1; a stale Index would no longer match its
    // place in the list.
    for (std::int32_t i = 0; i < tag.Count(); ++i) {
        EXPECT_EQ(tag.Atoms[static_cast<std::size_t>(i)]->Index, i);
        EXPECT_EQ(tag.Atoms[static_cast<std::size_t>(i)]->Parent, &tag);
    }
}

TEST(Mp4Item, ItemsWithoutContentAreNotWrittenAndTheSaveRefusesBeforeOpening) {
    TMP4Tag tag;
    tag.AddAtom("covr")->AddData();  // empty data
    tag.AddAtom("REPLAYGAIN_TRACK_GAIN");
    // Empty data makes the whole item count as 0 bytes, not the 24 bytes its headers would take.
    EXPECT_EQ(tag.Atoms[0]->CalculateSize(), 0u);
    EXPECT_EQ(tag.CalculateTagSize(), 0u);
    EXPECT_TRUE(tag.BuildItemList().empty());
    // The folder does not exist, so getting the no-items code rather than the cannot-open code
    // proves which check comes first.
    EXPECT_EQ(tag.SaveToFile("/nonexistent/folder/a.m4a"), Mp4ResultNoItems);

    tag.SetText("\u00A9nam", "x");
    EXPECT_EQ(tag.SaveToFile("/nonexistent/folder/a.m4a"), Mp4ResultCannotOpen);
}

// Genre numbers start at 1, with 0 for the empty text and -1 for a name outside the list, which
// SetGenre then writes as text. Case is ignored but blanks count. The last entry is 148, and
// asking for the name of 149 gives an empty string instead of reading past the list.
TEST(Mp4Item, GenreListEdges) {
    EXPECT_EQ(GenreIndex(""), 0);
    EXPECT_EQ(GenreIndex("blues"), 1);
    EXPECT_EQ(GenreIndex("SynthPop"), 148);
    EXPECT_EQ(GenreIndex("hip-hop"), 8);
    EXPECT_EQ(GenreIndex(" Rock"), -1);
    EXPECT_EQ(GenreIndex("Synthwave"), -1);
    EXPECT_EQ(Mp4GenreName(18), "Rock");
    EXPECT_EQ(Mp4GenreName(149), "");
}
