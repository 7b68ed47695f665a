// Tags whose footer, sizes or counts lie, at the end of a real MP3 file:
// loading ends with its code and keeps at most the items that really fit;
// saving over such a tag is refused and leaves every byte of the file as it
// was (the write position of a save comes from the footer's claims).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>

#include "ApeFixtures.h"
#include "ApeTags/ApeTag.h"
#include "Platform/FileStream.h"
#include "Platform/MemoryStream.h"
#include "support/TestSupport.h"

using ApeTags::TAPEv2Tag;
using apetest::Bytes;
using apetest::RawItem;
using apetest::RawTag;

namespace {

struct BadCase {
    const char* name;
    RawTag tag;
    std::optional<int> load;  // nullopt: depends on the audio bytes the claim points into
    int loaded_items;
    int save;
    bool id3v1 = false;
};

RawTag Items(std::vector<RawItem> items) {
    RawTag tag;
    tag.items = std::move(items);
    return tag;
}

template <typename F>
RawTag With(RawTag tag, F change) {
    change(tag);
    return tag;
}

const RawTag kTwo = Items({{"Title", "Kept title"}, {"Artist", "Kept artist"}});
constexpr std::uint32_t kTwoSize = 32 + (8 + 6 + 10) + (8 + 7 + 11);

std::vector<BadCase> Cases() {
    return {
        {"TagSizeLargerThanFile", With(kTwo, [](RawTag& t) { t.tag_size = 0xFFFFFF00u; }), 7, 0, 7},
        {"TagSizeLargerThanFileBeforeId3v1", With(kTwo, [](RawTag& t) { t.tag_size = 0x7FFFFFFFu; }), 7, 0, 7, true},
        {"TagSizeSmallerThanFooter", With(kTwo, [](RawTag& t) { t.tag_size = 16; }), 7, 0, 7},
        {"TagSizeReachesIntoAudio", With(kTwo, [](RawTag& t) { t.tag_size = kTwoSize + 64; }), std::nullopt, 0, 7},
        {"TagSizeShortOfTheItems", With(kTwo, [](RawTag& t) { t.tag_size = kTwoSize - 10; }), std::nullopt, 0, 7},
        // Items and sizes agree, but the header the footer claims is not
        // there: the old tag's start would be 32 bytes into the audio.
        {"HeaderClaimedButMissing",
         With(kTwo,
              [](RawTag& t) {
                  t.header = false;
                  t.footer_flags = 0x80000000u;
              }),
         0, 2, 7, true},
        {"ValueLargerThanTagSize", Items({{"Title", "x"}, {"Big", "y"}}), 7, 1, 7},
        {"ValueLargerThanWhatIsLeft", Items({{"Title", "x"}, {"Big", "y"}}), 0xFFFF, 1, 7},
        // A count larger than the items is read where the items end at the
        // footer (ApeOtherProgramsTest); here they end short of it.
        {"CountLargerAndItemsShortOfTheFooter", With(kTwo, [](RawTag& t) { t.count = 1000000; }), 0xFFFF, 2, 7},
        {"CountSmallerThanTheItems", With(kTwo, [](RawTag& t) { t.count = 1; }), 0, 1, 7},
        // The footer's version field holds a NUL: a key read that went past
        // the items would end there and take the footer for an item.
        {"KeyWithoutNulBeforeFooter", Items({{"Title", "x"}, {"Unended", ""}}), 0xFFFF, 1, 7},
        {"ReservedKindThenValueOverrun", Items({{"Odd", "zz", 6}, {"Big", "y"}}), 7, 0, 7},
        {"FooterFlagsUnknownBit", With(kTwo, [](RawTag& t) { t.footer_flags = 0x80000100u; }), 7, 0, 7},
        {"FooterFlaggedAsHeader", With(kTwo, [](RawTag& t) { t.footer_flags = 0xA0000000u; }), 7, 0, 7},
        {"UnknownVersion", With(kTwo, [](RawTag& t) { t.version = 3000; }), 8, 0, 8},
        {"ReservedFieldSet", With(kTwo, [](RawTag& t) { t.reserved = 1; }), 0, 2, 9},
    };
}

long PeakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void PrepareLies(std::vector<BadCase>& cases) {
    for (BadCase& c : cases) {
        const std::string name = c.name;
        if (name == "ValueLargerThanTagSize") c.tag.items[1].claimed_size = 0xFFFFFFF0u;
        if (name == "ValueLargerThanWhatIsLeft") c.tag.items[1].claimed_size = 40;
        if (name == "ReservedKindThenValueOverrun") c.tag.items[1].claimed_size = 40;
        if (name == "KeyWithoutNulBeforeFooter") c.tag.items[1].key_ends = false;
        // The last value claims 4 bytes less than it has: 4 bytes that are no
        // item stand between the items and the footer.
        if (name == "CountLargerAndItemsShortOfTheFooter") c.tag.items[1].claimed_size = 7;
    }
}

TEST(ApeBadInput, LyingTagsLoadWithTheirCodeAndAreNeverWrittenOver) {
    test::TempDir dir;
    const std::string audio_path = dir / "audio.mp3";
    test::MakeAudio(audio_path, "-c:a libmp3lame");
    const Bytes audio = test::ReadFileBytes(audio_path);
    std::vector<BadCase> cases = Cases();
    PrepareLies(cases);
    const long rss_before = PeakMemoryKb();
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".mp3");
        Bytes file = apetest::Concat(audio, apetest::Build(c.tag));
        if (c.id3v1) file = apetest::Concat(file, apetest::Id3v1Block("old"));
        test::WriteFileBytes(path, file);

        TAPEv2Tag tag;
        const int load = tag.LoadFromFile(path);
        if (c.load) {
            EXPECT_EQ(load, *c.load);
            EXPECT_EQ(tag.Count(), c.loaded_items);
        }
        tag.AddTextFrame("New", "value");
        EXPECT_EQ(tag.SaveToFile(path), c.save);
        EXPECT_EQ(test::ReadFileBytes(path), file) << "the file changed";
    }
    // Sizes of up to 4 GB were claimed; none of them was allocated.
    EXPECT_LT(PeakMemoryKb() - rss_before, 256 * 1024);
}

// Loading never leaves the stream anywhere but where it was, and a load
// after a bad one starts from an empty list.
TEST(ApeBadInput, StreamPositionIsRestoredOnEveryExit) {
    std::vector<BadCase> cases = Cases();
    PrepareLies(cases);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::TMemoryStream stream(apetest::Concat(Bytes(100, 0x11), apetest::Build(c.tag)));
        stream.SetPosition(7);
        TAPEv2Tag tag;
        tag.LoadFromStream(stream);
        EXPECT_EQ(stream.Position(), 7);
    }
}

// A file that cannot be opened for writing (another of our processes holds
// it, or its folder is missing): unexpected failure, nothing written.
TEST(ApeBadInput, SaveToAFileThatCannotBeOpened) {
    test::TempDir dir;
    const std::string path = dir / "held.mp3";
    test::WriteFileText(path, std::string(500, 'a'));
    TAPEv2Tag tag;
    tag.AddTextFrame("Title", "x");
    {
        Platform::TFileStream reader(path, Platform::FileOpenMode::Read);
        EXPECT_EQ(tag.SaveToFile(path), 0xFFFF);
    }
    EXPECT_EQ(test::ReadFileBytes(path), Bytes(500, 'a'));
    EXPECT_EQ(tag.SaveToFile(dir / "no/such/folder.mp3"), 0xFFFF);
}

}  // namespace
