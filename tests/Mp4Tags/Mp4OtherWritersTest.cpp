// MP4 files as other programs leave them: the gapless and volume items that
// iTunes writes (here through mutagen), the meta without version and flags
// that QuickTime and phones write in udta, and fragmented files (DASH
// downloads, recorders). Each keeps its decoded audio and every byte the tag
// does not own, the independent readers see the new tag, and a second run
// changes no byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Mp4Fixture.h"
#include "Mp4Tags/Mp4Tag.h"
#include "Platform/Endian.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

bool Contains(const test::Bytes& haystack, const test::Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::string TagsFile(const test::TempDir& dir, const std::string& title, const std::string& cover = "") {
    test::TagValues values = {{"Title", title}, {"Artist", "The Sine Waves"}};
    if (!cover.empty()) values.push_back({"Cover", cover});
    return test::WriteTagsFile(dir / (title + ".ini"), "mp4", values);
}

// Runs inkstamp, then the same run again, which must change no byte.
void RunTwice(const std::string& tags, const std::string& audio) {
    const auto run = test::RunInkstamp({tags, audio});
    ASSERT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
    EXPECT_FALSE(test::HasTemporaryFileBeside(audio));
    const test::Bytes saved = test::ReadFileBytes(audio);
    ASSERT_EQ(test::RunInkstamp({tags, audio}).exit_code, 0);
    EXPECT_EQ(test::ReadFileBytes(audio), saved);
}

// What every reader must show of the tag of TagsFile.
void ReadersSee(const std::string& audio, const std::string& title) {
    const auto mutagen = mp4test::MutagenLines(audio);
    EXPECT_TRUE(Has(mutagen, "mp4\t\u00A9nam\t" + title));
    EXPECT_TRUE(Has(mutagen, "mp4\t\u00A9ART\tThe Sine Waves"));
    EXPECT_EQ(mp4test::FfprobeTags(audio)["title"], title);
    EXPECT_EQ(mp4test::MediainfoField(audio, "Track"), title);
    EXPECT_EQ(mp4test::MediainfoField(audio, "Performer"), "The Sine Waves");
}

// The items of an ilst atom (test::Bytes of each whole item).
std::vector<test::Bytes> Items(const test::Bytes& ilst) {
    std::vector<test::Bytes> items;
    for (std::size_t at = 8; at + 8 <= ilst.size();) {
        const std::size_t size = Platform::GetBE32(&ilst[at]);
        if (size < 8 || at + size > ilst.size()) break;
        items.emplace_back(ilst.begin() + static_cast<long>(at), ilst.begin() + static_cast<long>(at + size));
        at += size;
    }
    return items;
}

// --- the items that describe the audio ---

// Encoder delay 0x840 (2112 samples), padding 0x3C0, 0xAC44 samples.
constexpr const char* kGapless =
    " 00000000 00000840 000003C0 000000000000AC44 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
    "00000000";

// Freeform items of mean com.apple.iTunes, added by mutagen.
void AddFreeformItems(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string command =
        "/usr/bin/python3 -c 'import sys, mutagen.mp4 as m\n"
        "f = m.MP4(sys.argv[1])\n"
        "for k, v in zip(sys.argv[2::2], sys.argv[3::2]): f[\"----:com.apple.iTunes:\" + k] = "
        "[m.MP4FreeForm(v.encode())]\n"
        "f.save()' " +
        test::Quote(path);
    for (const auto& [name, value] : items) command += " " + test::Quote(name) + " " + test::Quote(value);
    test::MustRun(command);
}

struct TKeptCase {
    const char* name;
    bool cover;  // a cover too large for the room mutagen leaves: the file is rebuilt
};

class Mp4KeptItems : public ::testing::TestWithParam<TKeptCase> {};

TEST_P(Mp4KeptItems, GaplessAndVolumeItemsStayAndTheDelayStillApplies) {
    const TKeptCase& c = GetParam();
    test::TempDir dir;
    const std::string audio = dir / "a.m4a", cover = dir / "cover.png";
    // Without an edit list, so the delay of the gapless item is what trims the priming samples.
    mp4test::MakeM4a(audio, "aac -use_editlist 0");
    const std::string undelayed = test::AudioMd5(audio);
    AddFreeformItems(audio, {{"iTunSMPB", kGapless},
                             {"iTunNORM", " 00000D2C 00000D2C"},
                             {"Encoding Params", "vers"},
                             {"iTunes_CDDB_IDs", "12+ABCDEF+1"}});
    const std::string md5 = test::AudioMd5(audio);
    ASSERT_NE(md5, undelayed) << "ffmpeg did not apply the encoder delay";
    std::vector<test::Bytes> kept;
    for (const auto& item : Items(mp4test::ItemList(audio)))
        for (const char* name : {"iTunSMPB", "iTunNORM", "Encoding Params"})
            if (Contains(item, test::TextBytes(std::string("name\0\0\0\0", 8) + name))) kept.push_back(item);
    ASSERT_EQ(kept.size(), 3u);
    const std::int64_t size = test::FileSize(audio);
    if (c.cover) test::MakeImage(cover, 320, 240);

    RunTwice(TagsFile(dir, "Morning Tone", c.cover ? cover : ""), audio);
    EXPECT_EQ(test::FileSize(audio) == size, !c.cover);
    EXPECT_EQ(test::AudioMd5(audio), md5);
    ReadersSee(audio, "Morning Tone");
    const test::Bytes ilst = mp4test::ItemList(audio);
    for (const auto& item : kept) EXPECT_TRUE(Contains(ilst, item));
    const auto mutagen = mp4test::MutagenLines(audio);
    EXPECT_EQ(mutagen.size(), c.cover ? 7u : 6u);  // title, artist, genre, three kept items, the cover
    EXPECT_FALSE(Contains(ilst, test::TextBytes("iTunes_CDDB_IDs")));  // it describes the tag: it goes
    EXPECT_EQ(mp4test::FfprobeTags(audio)["iTunSMPB"], kGapless);

    // A tag that brings its own item of such a name replaces the old one.
    Mp4Tags::TMP4Tag tag;
    tag.SetText("\u00A9nam", "Evening Tone");
    tag.SetFreeformText("iTunNORM", " 00000001 00000001");
    ASSERT_EQ(tag.SaveToFile(audio), Mp4Tags::Mp4ResultOk);
    EXPECT_EQ(mp4test::FfprobeTags(audio)["iTunNORM"], " 00000001 00000001");
    EXPECT_EQ(mp4test::FfprobeTags(audio)["iTunSMPB"], kGapless);
    EXPECT_EQ(mp4test::MutagenLines(audio).size(), 4u);  // title, the new iTunNORM, iTunSMPB, Encoding Params
    EXPECT_EQ(test::AudioMd5(audio), md5);
}

INSTANTIATE_TEST_SUITE_P(Saves, Mp4KeptItems,
                         ::testing::Values(TKeptCase{"InPlace", false}, TKeptCase{"Rebuild", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the meta of QuickTime and phones ---

class Mp4QuickTimeMeta : public ::testing::TestWithParam<const char*> {};

TEST_P(Mp4QuickTimeMeta, TheTagGoesWhereReadersLookAndTheMetaKeepsItsChildren) {
    test::TempDir dir;
    const std::string audio = dir / "a.m4a";
    mp4test::MakeM4a(audio, "aac", GetParam());
    const test::Bytes before = test::ReadFileBytes(audio);
    const std::string md5 = test::AudioMd5(audio);
    EXPECT_TRUE(mp4test::MutagenLines(audio).empty());  // the older form hides the list from readers
    // The handler, the meta's first child, as it stood.
    const auto meta = std::search(before.begin(), before.end(), std::begin("meta"), std::end("meta") - 1);
    ASSERT_NE(meta, before.end());
    const test::Bytes handler(meta + 4, meta + 4 + Platform::GetBE32(&*(meta + 4)));
    ASSERT_EQ(std::string(handler.begin() + 4, handler.begin() + 8), "hdlr");
    const std::int64_t mdat = mp4test::TopLevelOffset(audio, "mdat");
    const test::Bytes media(before.begin() + mdat, before.begin() + mdat + Platform::GetBE32(&before[mdat]));

    RunTwice(TagsFile(dir, "Morning Tone"), audio);
    EXPECT_EQ(test::AudioMd5(audio), md5);
    ReadersSee(audio, "Morning Tone");
    int status = 0;
    const std::string kid3 = test::Shell("kid3-cli -c 'get title' " + test::Quote(audio), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kid3, "Morning Tone\n");
    // The meta now has version and flags, then its old handler.
    const test::Bytes after = test::ReadFileBytes(audio);
    EXPECT_TRUE(Contains(after, test::Concat(test::Concat(test::TextBytes("meta"), test::Bytes(4, 0)), handler)));
    const std::int64_t new_mdat = mp4test::TopLevelOffset(audio, "mdat");
    EXPECT_TRUE(std::equal(media.begin(), media.end(), after.begin() + new_mdat));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Mp4QuickTimeMeta, ::testing::Values("meta-quicktime", "moov-first meta-quicktime"),
                         [](const auto& info) {
                             return std::string(std::string(info.param).find("moov-first") == 0 ? "MoovFirst"
                                                                                                : "MoovLast");
                         });

// --- fragmented files ---

// The fragment offsets of a file (tests/tools/mp4_fragments.py): kind, where
// the field stands, and what it points at.
struct TOffset {
    std::string kind;
    std::int64_t at = 0;
    std::int64_t value = 0;
};

std::vector<TOffset> Fragments(const std::string& path) {
    std::vector<TOffset> out;
    int status = 0;
    const std::string text = test::Shell(
        "/usr/bin/python3 " + test::Quote(test::ToolPath("mp4_fragments.py")) + " " + test::Quote(path), &status);
    EXPECT_EQ(status, 0) << text;
    for (const auto& line : test::SplitLines(text)) {
        TOffset offset;
        const auto a = line.find(' '), b = line.find(' ', a + 1);
        offset.kind = line.substr(0, a);
        offset.at = std::stoll(line.substr(a + 1, b - a - 1));
        offset.value = b == std::string::npos ? offset.at : std::stoll(line.substr(b + 1));
        out.push_back(offset);
    }
    return out;
}

// Every tfhd base offset points at its own moof (as ffmpeg writes them),
// every tfra entry and the segment index at a moof. Returns the moofs.
std::vector<std::int64_t> CheckFragmentOffsets(const std::vector<TOffset>& offsets) {
    std::vector<std::int64_t> moofs;
    for (const auto& o : offsets)
        if (o.kind == "moof") moofs.push_back(o.value);
    std::int64_t current_moof = -1;
    for (const auto& o : offsets) {
        if (o.kind == "moof") current_moof = o.value;
        if (o.kind == "tfhd") EXPECT_EQ(o.value, current_moof) << "tfhd at " << o.at;
        if (o.kind == "tfra") EXPECT_TRUE(std::count(moofs.begin(), moofs.end(), o.value)) << "tfra at " << o.at;
        if (o.kind == "sidx") EXPECT_EQ(o.value, moofs.empty() ? -1 : moofs.front());
    }
    return moofs;
}

std::string MfraMd5(const std::string& path) {
    return test::Shell("ffmpeg -nostdin -v error -use_mfra_for pts -i " + test::Quote(path) + " -map 0:a -f md5 -");
}

struct TFragmentCase {
    const char* name;
    const char* options;
    const char* kinds;  // the offsets the fixture must have
};

class Mp4Fragmented : public ::testing::TestWithParam<TFragmentCase> {};

TEST_P(Mp4Fragmented, GrowingMoovMovesEveryFragmentOffsetAndASmallRetagGoesInPlace) {
    const TFragmentCase& c = GetParam();
    test::TempDir dir;
    const std::string audio = dir / "a.m4a", cover = dir / "cover.png";
    test::MakeAudio(audio, std::string("-c:a aac -frag_duration 500000 -movflags ") + c.options, 3.0);
    test::MakeImage(cover, 160, 120);
    const std::string md5 = test::AudioMd5(audio), mfra_md5 = MfraMd5(audio);
    const auto offsets = Fragments(audio);
    for (const std::string& kind : std::vector<std::string>{"moof", "tfra", c.kinds})
        ASSERT_TRUE(std::any_of(offsets.begin(), offsets.end(), [&](const TOffset& o) { return o.kind == kind; }))
            << kind;
    const std::vector<std::int64_t> moofs = CheckFragmentOffsets(offsets);
    ASSERT_GE(moofs.size(), 3u);
    const test::Bytes before = test::ReadFileBytes(audio);
    const std::int64_t moov = mp4test::TopLevelOffset(audio, "moov");
    const std::int64_t old_rest = moov + Platform::GetBE32(&before[static_cast<std::size_t>(moov)]);

    // The cover makes moov grow: everything from the first fragment on moves.
    RunTwice(TagsFile(dir, "Morning Tone", cover), audio);
    EXPECT_EQ(test::AudioMd5(audio), md5);
    EXPECT_EQ(MfraMd5(audio), mfra_md5);
    ReadersSee(audio, "Morning Tone");
    const auto moved = Fragments(audio);
    ASSERT_EQ(moved.size(), offsets.size());
    const std::vector<std::int64_t> new_moofs = CheckFragmentOffsets(moved);
    const std::int64_t shift = new_moofs.front() - moofs.front();
    EXPECT_GT(shift, 0);
    // Behind moov, only the offset fields differ.
    const test::Bytes after = test::ReadFileBytes(audio);
    ASSERT_EQ(after.size(), before.size() + static_cast<std::size_t>(shift));
    const std::int64_t new_rest = old_rest + shift;
    test::Bytes old_tail(before.begin() + old_rest, before.end());
    test::Bytes new_tail(after.begin() + new_rest, after.end());
    for (const auto& o : moved) {
        if (o.kind == "moof") continue;
        ASSERT_GE(o.at, new_rest);
        constexpr std::size_t kWidth = 8;  // ffmpeg writes 64-bit fields (tfra and sidx of version 1)
        for (std::size_t i = 0; i < kWidth; ++i)
            old_tail[static_cast<std::size_t>(o.at - new_rest) + i] =
                new_tail[static_cast<std::size_t>(o.at - new_rest) + i] = 0;
    }
    EXPECT_TRUE(old_tail == new_tail);

    // A shorter title fits the room the first save left: only that room changes.
    RunTwice(TagsFile(dir, "Dusk"), audio);
    const test::Bytes retagged = test::ReadFileBytes(audio);
    ASSERT_EQ(retagged.size(), after.size());
    EXPECT_TRUE(std::equal(retagged.begin() + new_rest, retagged.end(), after.begin() + new_rest));
    EXPECT_EQ(test::AudioMd5(audio), md5);
    ReadersSee(audio, "Dusk");
}

INSTANTIATE_TEST_SUITE_P(Files, Mp4Fragmented,
                         ::testing::Values(TFragmentCase{"KeyframeFragments", "frag_keyframe+empty_moov", "tfhd"},
                                           TFragmentCase{"DashWithSegmentIndex", "dash+global_sidx", "sidx"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
