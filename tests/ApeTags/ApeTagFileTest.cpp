// Saving into real audio files made by ffmpeg: what mutagen reads back, the
// ID3v1 block kept last, old tags replaced by longer and shorter ones, the
// bytes before the tag and the decoded audio untouched.
#include <gtest/gtest.h>

#include "ApeFixtures.h"
#include "ApeTags/ApeTag.h"
#include "Platform/Endian.h"
#include "Platform/MemoryStream.h"
#include "support/TestSupport.h"

using ApeTags::TAPEv2Tag;
using apetest::Bytes;

namespace {

struct Container {
    const char* name;
    const char* file;
    const char* ffmpeg_options;
    bool id3v1;
};

const Container kContainers[] = {
    {"Mp3", "a.mp3", "-c:a libmp3lame", false},
    {"Mp3WithId3v1", "a.mp3", "-c:a libmp3lame -write_id3v1 1 -metadata title=Sine -metadata artist=Osc", true},
    {"WavPack", "a.wv", "-c:a wavpack", false},  // ffmpeg writes its own APEv2 tag here
};

// Where an APEv2 tag ends the file's audio part, read from the raw bytes:
// the start of the tag (its header if it has one), else the end of the
// audio (before an ID3v1 block).
std::size_t AudioEnd(const Bytes& file) {
    std::size_t end = file.size();
    if (end >= 128 && std::equal(file.end() - 128, file.end() - 125, "TAG")) end -= 128;
    if (end >= 32 && std::equal(file.begin() + end - 32, file.begin() + end - 24, "APETAGEX")) {
        const std::uint8_t* footer = file.data() + end - 32;
        end -= Platform::GetLE32(footer + 12);
        if (Platform::GetLE32(footer + 20) & 0x80000000u) end -= 32;
    }
    return end;
}

bool SamePrefix(const Bytes& a, const Bytes& b, std::size_t count) {
    return a.size() >= count && b.size() >= count && std::equal(a.begin(), a.begin() + count, b.begin());
}

void PrintTo(const Container& c, std::ostream* os) { *os << c.name; }

class ApeTagFile : public ::testing::TestWithParam<Container> {};

TEST_P(ApeTagFile, SaveReplaceLongerAndShorter) {
    const Container& c = GetParam();
    test::TempDir dir;
    const std::string path = dir / c.file;
    const std::string cover = dir / "cover.png";
    test::MakeAudio(path, c.ffmpeg_options);
    test::MakeImage(cover, 64, 48);
    const Bytes original = test::ReadFileBytes(path);
    const std::size_t audio_end = AudioEnd(original);
    const std::string md5 = test::AudioMd5(path);
    const std::int64_t decoded = apetest::DecodedLength(path);
    const std::string decoded_md5 = apetest::DecodedPrefixMd5(path, decoded);
    ASSERT_EQ(c.id3v1, std::equal(original.end() - 128, original.end() - 125, "TAG"));
    const Bytes id3v1(original.end() - 128, original.end());

    // What the file held before (ffmpeg's own tag in a WavPack file).
    std::vector<std::string> old_items = apetest::MutagenItems(path);
    if (old_items.size() == 1 && old_items[0].rfind("refused", 0) == 0) old_items.clear();

    // whole: the decoded audio must match in full (see DecodedPrefixMd5 for
    // the MP3 files whose tag holds a picture).
    auto check = [&](const std::vector<std::string>& items, bool whole) {
        const Bytes now = test::ReadFileBytes(path);
        EXPECT_TRUE(SamePrefix(original, now, audio_end)) << "bytes before the tag changed";
        EXPECT_EQ(AudioEnd(now), audio_end);
        if (c.id3v1) EXPECT_TRUE(std::equal(id3v1.begin(), id3v1.end(), now.end() - 128)) << "ID3v1 block not last";
        EXPECT_EQ(apetest::MutagenItems(path), items);
        EXPECT_EQ(apetest::DecodedPrefixMd5(path, decoded), decoded_md5);
        if (whole) EXPECT_EQ(test::AudioMd5(path), md5);
        return now.size();
    };

    // First save: loaded items first, then the new ones in order.
    TAPEv2Tag tag;
    const int load = tag.LoadFromFile(path);
    EXPECT_EQ(load, old_items.empty() ? 1 : 0);
    EXPECT_EQ(static_cast<std::size_t>(tag.Count()), old_items.size());
    {
        Platform::TMemoryStream picture(test::ReadFileBytes(cover));
        ASSERT_TRUE(tag.AddPictureFrame("Cover", picture, "Cover Art (front)"));
    }
    tag.AddTextFrame("Title", "Größe – 日本");
    tag.AddTextFrame("Artist", "Ωmega");
    tag.AddTextFrame("Title", "second title");
    ASSERT_EQ(tag.SaveToFile(path), 0);
    std::vector<std::string> items = old_items;
    items.insert(items.end(), {apetest::PictureLine("Cover", "Cover Art (front)", cover), "Title\ttext Größe – 日本",
                               "Artist\ttext Ωmega", "Title\ttext second title"});
    const bool mp3 = std::string(c.file).ends_with(".mp3");
    const std::size_t first_size = check(items, !mp3);

    // Longer: everything loaded back plus a large binary item.
    TAPEv2Tag longer;
    ASSERT_EQ(longer.LoadFromFile(path), 0);
    ASSERT_EQ(static_cast<std::size_t>(longer.Count()), items.size());
    const Bytes back(20000, 0x5A);
    test::WriteFileBytes(dir / "back.bin", back);
    Platform::TMemoryStream blob(back);
    ASSERT_TRUE(longer.AddPictureFrame("Back", blob, "Cover Art (back)"));
    ASSERT_EQ(longer.SaveToFile(path), 0);
    items.push_back(apetest::PictureLine("Back", "Cover Art (back)", dir / "back.bin"));
    EXPECT_GT(check(items, !mp3), first_size + 20000);

    // Shorter: a fresh tag with one item replaces all of it.
    TAPEv2Tag shorter;
    shorter.AddTextFrame("Album", "Short");
    ASSERT_EQ(shorter.SaveToFile(path), 0);
    EXPECT_EQ(check({"Album\ttext Short"}, true), audio_end + 32 + (9 + 5 + 5) + 32 + (c.id3v1 ? 128 : 0));
}

INSTANTIATE_TEST_SUITE_P(Containers, ApeTagFile, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.name); });

// A tag written by mutagen is loaded item for item and replaced in place.
TEST(ApeTagForeign, MutagenTagIsLoadedAndReplaced) {
    test::TempDir dir;
    const std::string path = dir / "m.mp3";
    test::MakeAudio(path, "-c:a libmp3lame");
    const std::size_t audio_size = static_cast<std::size_t>(test::FileSize(path));
    const Bytes audio = test::ReadFileBytes(path);
    int status = 0;
    test::Shell(
        "/usr/bin/python3 -c 'import sys\nfrom mutagen.apev2 import APEv2, APEValue, BINARY\n"
        "t = APEv2(); t[\"Title\"] = \"Mutagen\"; t[\"Genre\"] = [\"a\", \"b\"]\n"
        "t[\"Blob\"] = APEValue(b\"\\x00\\x01\", BINARY); t.save(sys.argv[1])' " +
            test::Quote(path),
        &status);
    ASSERT_EQ(status, 0);
    TAPEv2Tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), 0);
    ASSERT_EQ(tag.Count(), 3);
    tag.AddTextFrame("Artist", "ours");
    ASSERT_EQ(tag.SaveToFile(path), 0);
    EXPECT_EQ(apetest::MutagenItems(path).size(), 4u);
    EXPECT_EQ(apetest::MutagenItems(path)[3], "Artist\ttext ours");
    EXPECT_EQ(apetest::MutagenItems(path)[1], std::string("Genre\ttext a\0b", 14));
    const Bytes now = test::ReadFileBytes(path);
    EXPECT_TRUE(SamePrefix(audio, now, audio_size));
    EXPECT_EQ(AudioEnd(now), audio_size);
}

// A tag without a header is replaced from its first item; nothing before it
// is written.
TEST(ApeTagForeign, HeaderlessTagIsReplacedFromItsFirstItem) {
    test::TempDir dir;
    const std::string path = dir / "h.mp3";
    test::MakeAudio(path, "-c:a libmp3lame");
    const Bytes audio = test::ReadFileBytes(path);
    apetest::RawTag raw;
    raw.header = false;
    raw.items = {{"Title", "no header here"}};
    test::WriteFileBytes(path, apetest::Concat(audio, apetest::Build(raw)));
    TAPEv2Tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), 0);
    EXPECT_EQ(tag.Flags, 0u);
    tag.AddTextFrame("Artist", "x");
    ASSERT_EQ(tag.SaveToFile(path), 0);
    const Bytes now = test::ReadFileBytes(path);
    EXPECT_TRUE(SamePrefix(audio, now, audio.size()));
    EXPECT_EQ(AudioEnd(now), audio.size());
    EXPECT_EQ(apetest::MutagenItems(path), (std::vector<std::string>{"Title\ttext no header here", "Artist\ttext x"}));
}

}  // namespace
