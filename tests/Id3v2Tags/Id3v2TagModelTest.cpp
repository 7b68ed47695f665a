// The tag model: frame IDs, sizes, syncsafe numbers and the bytes SaveToStream
// writes for both versions.
#include <gtest/gtest.h>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/MemoryStream.h"
#include "support/Bytes.h"

using Id3v2::TID3v2Tag;
using test::FromHex;
using test::Hex;

TEST(Id3v2Syncsafe, EncodesAndDecodesTwentyEightBits) {
    struct Case {
        std::uint32_t value;
        const char* bytes;
    } cases[] = {
        {0, "00 00 00 00"},   {127, "00 00 00 7F"},  {128, "00 00 01 00"},
        {257, "00 00 02 01"}, {4096, "00 00 20 00"}, {268435455, "7F 7F 7F 7F"},
    };
    for (const auto& c : cases) {
        const auto encoded = Id3v2::EncodeSyncsafe(c.value);
        EXPECT_EQ(Hex({encoded.begin(), encoded.end()}), c.bytes) << c.value;
        EXPECT_EQ(Id3v2::DecodeSyncsafe(FromHex(c.bytes).data()), c.value);
    }
    // Bit 7 of each byte is ignored when decoding.
    EXPECT_EQ(Id3v2::DecodeSyncsafe(FromHex("80 80 82 81").data()), 257u);
}

TEST(Id3v2TagModel, OnlyFramesWithValidIdAndContentAreCountedAndWritten) {
    struct Case {
        std::string id;
        bool written;
    } cases[] = {
        {"TIT2", true}, {"WXX9", true},  {"tit2", false}, {std::string("TIT\0", 4), false},
        {"TIT", false}, {"TI-2", false}, {"TIT2X", true},  // only the first four characters count
    };
    for (const auto& c : cases) {
        TID3v2Tag tag;
        const int index = tag.AddFrame(c.id);
        ASSERT_TRUE(tag.SetTextAt(index, "a"));
        EXPECT_EQ(tag.CalculateTagSize(0), c.written ? 10u + 10 + 7 : 10u) << c.id;
        EXPECT_EQ(tag.CalculateTotalFramesSize(), c.written ? 7u : 0u) << c.id;
        Platform::TMemoryStream out;
        EXPECT_EQ(tag.SaveToStream(out, 0), 0);
        EXPECT_EQ(static_cast<std::uint64_t>(out.Size()), tag.CalculateTagSize(0)) << c.id;
    }
    TID3v2Tag tag;
    tag.AddFrame("TIT2");  // no content: not written
    EXPECT_EQ(tag.CalculateTagSize(5), 15u);
}

TEST(Id3v2TagModel, AddFrameAppendsAndFrameIndexFindsTheFirst) {
    TID3v2Tag tag;
    EXPECT_EQ(tag.AddFrame("TXXX"), 0);
    EXPECT_EQ(tag.AddFrame("TIT2"), 1);
    EXPECT_EQ(tag.AddFrame("TIT2"), 2);
    EXPECT_EQ(tag.FrameCount(), 3);
    EXPECT_EQ(tag.FrameIndex("TIT2"), 1);
    EXPECT_EQ(tag.FrameIndex("TPE1"), -1);
    tag.Clear();
    EXPECT_EQ(tag.FrameCount(), 0);
    EXPECT_EQ(tag.MajorVersion, 3);
    EXPECT_EQ(tag.DefaultPadding, 4096u);
}

TEST(Id3v2TagModel, SaveToStreamWritesHeaderFramesAndPadding) {
    TID3v2Tag tag;
    tag.SetText("TIT2", "");
    tag.AddFrame("TPE1");  // empty: skipped
    tag.SetText("TALB", "A");
    Platform::TMemoryStream out;
    out.WriteBytes({0xEE, 0xEE});  // written at the current position
    ASSERT_EQ(tag.SaveToStream(out, 3), 0);
    EXPECT_EQ(Hex(out.Bytes()),
              "EE EE "
              "49 44 33 03 00 00 00 00 00 23 "                       // "ID3", 2.3, flags 0, size 35
              "54 49 54 32 00 00 00 05 00 00 01 FF FE 00 00 "        // TIT2, plain size 5
              "54 41 4C 42 00 00 00 07 00 00 01 FF FE 41 00 00 00 "  // TALB
              "00 00 00");                                           // padding
    EXPECT_EQ(out.Position(), out.Size());
    EXPECT_EQ(tag.PaddingToWrite, 3u);
}

TEST(Id3v2TagModel, FrameFlagsAndExtraBytesFollowEachVersion) {
    struct Case {
        std::uint8_t version;
        const char* frame;  // header and extra bytes, then the content 41
    } cases[] = {
        // size, flags: tag-alter 0x80 / read-only 0x20; compressed 0x80, encrypted 0x40, grouping 0x20;
        // then data length (big-endian), method, group
        {3, "58 59 5A 31 00 00 00 07 A0 E0 00 00 01 00 07 09 41"},
        // syncsafe size, flags: tag-alter 0x40 / read-only 0x10; grouping 0x40, compressed 0x08,
        // encrypted 0x04, unsynchronised 0x02, data length 0x01; then group, method, data length (syncsafe)
        {4, "58 59 5A 31 00 00 00 07 50 4F 09 07 00 00 02 00 41"},
    };
    for (const auto& c : cases) {
        TID3v2Tag tag;
        tag.MajorVersion = c.version;
        auto& f = tag.Frame(tag.AddFrame("XYZ1"));
        f.Stream.WriteBytes({0x41});
        f.TagAlterPreservation = f.ReadOnly = f.Compressed = f.Encrypted = f.GroupingIdentity = true;
        f.Unsynchronised = f.DataLengthIndicator = true;
        f.GroupIdentifier = 9;
        f.EncryptionMethod = 7;
        f.DataLength = 256;
        Platform::TMemoryStream out;
        ASSERT_EQ(tag.SaveToStream(out, 0), 0);
        const std::vector<std::uint8_t> bytes(out.Bytes().begin() + 10, out.Bytes().end());
        EXPECT_EQ(Hex(bytes), c.frame) << "version " << int(c.version);
        EXPECT_EQ(out.Bytes()[3], c.version);
    }
}

TEST(Id3v2TagModel, VersionsAndSizesThatCannotBeWrittenAreRefused) {
    TID3v2Tag tag;
    tag.SetText("TIT2", "a");
    Platform::TMemoryStream out;

    tag.MajorVersion = 2;
    EXPECT_EQ(tag.SaveToStream(out, 0), 0);
    EXPECT_EQ(out.Bytes()[3], 3) << "2 is written as 3";
    EXPECT_EQ(tag.MajorVersion, 3);

    out.Clear();
    tag.MajorVersion = 5;
    EXPECT_EQ(tag.SaveToStream(out, 0), 8);
    EXPECT_EQ(out.Size(), 0);

    // A size field holds 28 bits: a tag one byte too big is refused unwritten.
    tag.MajorVersion = 3;
    const std::uint32_t room = static_cast<std::uint32_t>(Id3v2::kLargestSyncsafe - (tag.CalculateTagSize(0) - 10));
    EXPECT_EQ(tag.SaveToStream(out, room + 1), 0xFFFF);
    EXPECT_EQ(out.Size(), 0);
}

TEST(Id3v2TagModel, ExperimentalIsWrittenButUnsynchronisationIsNotClaimed) {
    TID3v2Tag tag;
    tag.SetText("TIT2", "\xC3\xBF");  // U+00FF gives the bytes FF 00 that a reader would undo
    tag.Experimental = true;
    tag.Unsynchronised = true;
    Platform::TMemoryStream out;
    ASSERT_EQ(tag.SaveToStream(out, 0), 0);
    EXPECT_EQ(out.Bytes()[5], 0x20);
}
