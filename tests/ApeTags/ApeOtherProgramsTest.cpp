// APEv2 tags as other programs leave them and read them: a Lyrics3v2 block
// between the tag and the ID3v1 block, tags written slightly off (the "has
// no footer" flag in a footer, a count larger than the items), and the
// cover under the key that mutagen, kid3 (TagLib) and ExifTool show. Each
// run keeps every byte the tag does not own and the decoded audio, and a
// second run leaves the file as the first one did.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ApeFixtures.h"
#include "ApeTags/ApeTag.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

using apetest::Bytes;
using apetest::Concat;
using apetest::RawTag;

namespace {

struct Song {
    test::TempDir dir;
    std::string audio = dir / "song.mp3";
    std::string ini = dir / "tags.ini";
    std::string cover = dir / "front.jpg";
    Bytes mpeg;  // the file as ffmpeg made it

    Song() {
        test::MakeAudio(audio, "-c:a libmp3lame");
        test::MakeImage(cover, 40, 30);
        mpeg = test::ReadFileBytes(audio);
    }
    void Run(const test::TagValues& values) {
        test::WriteTagsFile(ini, "apev2", values);
        const test::RunResult r = test::RunInkstamp({ini, audio});
        EXPECT_EQ(r.exit_code, 0) << (r.lines.empty() ? r.err : r.lines.back());
    }
};

std::size_t Count(const Bytes& haystack, const std::string& needle) {
    std::size_t found = 0;
    for (auto at = haystack.begin();
         (at = std::search(at, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++at)
        ++found;
    return found;
}

bool StartsWith(const Bytes& bytes, const Bytes& start) {
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}
bool EndsWith(const Bytes& bytes, const Bytes& end) {
    return bytes.size() >= end.size() &&
           std::equal(end.begin(), end.end(), bytes.end() - static_cast<std::ptrdiff_t>(end.size()));
}

// Runs inkstamp twice over before (head, the old tag if any, tail) and checks
// that the file became head, one new tag (header and footer), tail: nothing
// of head or tail changed, mutagen reads the items, the decoded audio is the
// same, and the second run changed no byte.
void ExpectTaggedBetween(Song& song, const Bytes& head, const Bytes& old_tag, const Bytes& tail,
                         const test::TagValues& values, const std::vector<std::string>& items) {
    test::WriteFileBytes(song.audio, Concat(Concat(head, old_tag), tail));
    const std::int64_t decoded = apetest::DecodedLength(song.audio);
    const std::string md5 = apetest::DecodedPrefixMd5(song.audio, decoded);
    song.Run(values);
    const Bytes after = test::ReadFileBytes(song.audio);
    EXPECT_TRUE(StartsWith(after, head)) << "bytes before the tag changed";
    EXPECT_TRUE(EndsWith(after, tail)) << "bytes behind the tag changed";
    ASSERT_GE(after.size(), head.size() + tail.size());
    const Bytes tag(after.begin() + static_cast<std::ptrdiff_t>(head.size()),
                    after.end() - static_cast<std::ptrdiff_t>(tail.size()));
    EXPECT_TRUE(StartsWith(tag, test::TextBytes("APETAGEX")));
    EXPECT_EQ(Count(after, "APETAGEX"), 2u) << "not one tag with a header and a footer";
    EXPECT_EQ(apetest::MutagenItems(song.audio), items);
    EXPECT_EQ(apetest::DecodedPrefixMd5(song.audio, decoded), md5);
    song.Run(values);
    EXPECT_EQ(test::ReadFileBytes(song.audio), after) << "the second run changed the file";
}

RawTag OldTag() {
    RawTag tag;
    tag.items = {{"Title", "Old title"}, {"Artist", "Kept artist"}};
    return tag;
}

template <typename F>
RawTag With(RawTag tag, F change) {
    change(tag);
    return tag;
}

const std::vector<std::string> kNewItems = {"Title\ttext New title", "Artist\ttext Kept artist"};

// MP3Gain and older taggers leave APEv2, then Lyrics3v2, then ID3v1: the tag
// is found there and replaced in its place, and the Lyrics3v2 block and the
// ID3v1 block stay behind it byte for byte; a file with only the two blocks
// gets its tag in front of them.
TEST(ApeOtherPrograms, Lyrics3v2BlockStaysBehindTheTag) {
    const Bytes lyrics = apetest::Lyrics3v2Block("[00:01]La la la");
    const Bytes id3v1 = apetest::Id3v1Block("Old v1 title");
    const struct {
        const char* name;
        std::optional<RawTag> old_tag;
        Bytes between;  // bytes between the audio and the tag
        Bytes tail;     // what stays behind the tag
        std::vector<std::string> items;
    } cases[] = {
        {"APEv2, Lyrics3v2, ID3v1", OldTag(), {}, Concat(lyrics, id3v1), kNewItems},
        {"headerless APEv2, Lyrics3v2, ID3v1",
         With(OldTag(), [](RawTag& t) { t.header = false; }),
         {},
         Concat(lyrics, id3v1),
         kNewItems},
        {"Lyrics3v2 and ID3v1 without APEv2", std::nullopt, {}, Concat(lyrics, id3v1), {"Title\ttext New title"}},
        // Digits that do not count back to "LYRICSBEGIN": no Lyrics3v2 block,
        // so the bytes stay where they are and the tag goes before ID3v1.
        {"a Lyrics3v2 end whose size misses the block",
         std::nullopt,
         Concat(test::TextBytes("LYRICSBEGINxx"), test::TextBytes("000099LYRICS200")),
         id3v1,
         {"Title\ttext New title"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        const Bytes old_tag = c.old_tag ? apetest::Build(*c.old_tag) : Bytes{};
        if (c.old_tag) {
            // The tag is found where mutagen finds it, with every item.
            test::WriteFileBytes(song.audio, Concat(Concat(song.mpeg, old_tag), c.tail));
            ApeTags::TAPEv2Tag tag;
            EXPECT_EQ(tag.LoadFromFile(song.audio), ApeTags::apeOk);
            EXPECT_EQ(tag.Count(), 2);
            EXPECT_EQ(apetest::MutagenItems(song.audio),
                      (std::vector<std::string>{"Title\ttext Old title", "Artist\ttext Kept artist"}));
        }
        ExpectTaggedBetween(song, Concat(song.mpeg, c.between), old_tag, c.tail, {{"Title", "New title"}}, c.items);
    }
}

// Tags that other taggers write slightly off, which mutagen and TagLib read:
// the tag is loaded with every item and replaced in its place.
TEST(ApeOtherPrograms, SlightlyOffTagsAreReadAndReplaced) {
    const struct {
        const char* name;
        RawTag tag;
        bool id3v1;
    } cases[] = {
        {"has-no-footer flag set in the footer of a tag with a header",
         With(OldTag(), [](RawTag& t) { t.footer_flags = 0xC0000000u; }), false},
        {"has-no-footer flag set in the footer of a tag without a header",
         With(OldTag(),
              [](RawTag& t) {
                  t.header = false;
                  t.footer_flags = 0x40000000u;
              }),
         false},
        {"count larger than the items", With(OldTag(), [](RawTag& t) { t.count = 7; }), false},
        {"count of four billion", With(OldTag(), [](RawTag& t) { t.count = 0xFFFFFFFFu; }), true},
        {"both, read only, before ID3v1",
         With(OldTag(),
              [](RawTag& t) {
                  t.count = 3;
                  t.footer_flags = 0xC0000001u;
              }),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        const Bytes old_tag = apetest::Build(c.tag);
        const Bytes tail = c.id3v1 ? apetest::Id3v1Block("v1") : Bytes{};
        test::WriteFileBytes(song.audio, Concat(Concat(song.mpeg, old_tag), tail));
        EXPECT_EQ(apetest::MutagenItems(song.audio),
                  (std::vector<std::string>{"Title\ttext Old title", "Artist\ttext Kept artist"}));
        ApeTags::TAPEv2Tag tag;
        EXPECT_EQ(tag.LoadFromFile(song.audio), ApeTags::apeOk);
        EXPECT_EQ(tag.Count(), 2);
        ExpectTaggedBetween(song, song.mpeg, old_tag, tail, {{"Title", "New title"}}, kNewItems);
    }
}

// What kid3-cli (over TagLib) exports as the picture of the APEv2 tag.
Bytes Kid3Picture(const std::string& audio, const std::string& out) {
    test::Shell("kid3-cli -c \"get picture:'" + out + "' 3\" " + test::Quote(audio));
    return test::ReadFileBytes(out);
}

// The cover goes under "Cover Art (Front)", where other readers look for
// it; the path stays as the text item "Cover". The picture of an earlier
// run (a binary "Cover" item) is replaced, not joined by a second one; and
// lumafetch reads the cover of both forms.
TEST(ApeOtherPrograms, CoverUnderTheKeyOtherReadersShow) {
    for (const bool earlier_run : {false, true}) {
        SCOPED_TRACE(earlier_run ? "over the tag of an earlier run" : "first tag");
        Song song;
        const std::string old_cover = song.dir / "old.jpg";
        test::MakeImage(old_cover, 20, 20);
        Bytes old_tag;
        if (earlier_run) {
            RawTag raw;
            raw.items = {{"Cover", apetest::PictureValue("Cover Art (front)", old_cover), 2},
                         {"Title", "Old title"},
                         {"Cover", old_cover}};
            old_tag = apetest::Build(raw);
            test::WriteFileBytes(song.audio, Concat(song.mpeg, old_tag));
            // lumafetch reads the older form as the cover too.
            const test::RunResult old = test::RunProgram(LUMAFETCH_EXE, {"x", song.audio, song.dir / "old-out"});
            EXPECT_EQ(old.lines.back(), "Saving image file as old-out.jpg.");
            EXPECT_EQ(test::ReadFileBytes(song.dir / "old-out.jpg"), test::ReadFileBytes(old_cover));
        }
        ExpectTaggedBetween(song, song.mpeg, old_tag, {}, {{"Title", "New title"}, {"Cover", song.cover}},
                            {apetest::PictureLine("Cover Art (Front)", "Cover Art (front)", song.cover),
                             "Title\ttext New title", "Cover\ttext " + song.cover});
        const Bytes image = test::ReadFileBytes(song.cover);
        EXPECT_EQ(Kid3Picture(song.audio, song.dir / "kid3.jpg"), image);
        const test::RunResult run = test::RunProgram(LUMAFETCH_EXE, {"x", song.audio, song.dir / "out"});
        EXPECT_EQ(run.lines.back(), "Saving image file as out.jpg.");
        EXPECT_EQ(test::ReadFileBytes(song.dir / "out.jpg"), image);
    }
}

}  // namespace
