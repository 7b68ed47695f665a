// Measuring the ID3v2 tag at a position of a stream.
#include <gtest/gtest.h>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Platform/MemoryStream.h"
#include "support/Bytes.h"

using test::Concat;
using test::FromHex;
using test::Id3v2Header;

// The extent is the 10 header bytes plus the stored size, and 10 more for a footer, which exists
// in version 2.4 only: 257 gives 267, or 277 with footer. The size has 7 bits per byte, so 257 is
// stored as 02 01. The streams hold no more than a header, so the result is what the tag claims,
// not what is there.
TEST(Id3v2Extent, MeasuresHeaderSizeAndFooter) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t extent;
    } cases[] = {
        {"no tag", FromHex("FF FB 90 64 00 00 00 00 00 00 00"), 0},
        {"empty stream", {}, 0},
        {"identifier only", FromHex("49 44 33 03 00"), 0},
        {"2.3", Id3v2Header(3, 0, 257), 267},
        {"2.3 ignores the footer bit", Id3v2Header(3, 0x10, 257), 267},
        {"2.4 without footer", Id3v2Header(4, 0, 257), 267},
        {"2.4 with footer", Id3v2Header(4, 0x10, 257), 277},
        {"2.2", Id3v2Header(2, 0, 4096), 4106},
        {"largest size", Id3v2Header(4, 0x10, 268435455), 268435475},
        {"lower-case identifier", FromHex("69 64 33 03 00 00 00 00 02 01"), 0},
    };
    for (const auto& c : cases) {
        Platform::TMemoryStream stream(c.bytes);
        EXPECT_EQ(Id3v2::ReadID3v2Extent(stream, 0), c.extent) << c.name;
        EXPECT_EQ(stream.Position(), 0) << c.name;
    }
}

TEST(Id3v2Extent, ReadsAtTheGivenPositionAndPutsItBack) {
    Platform::TMemoryStream stream(Concat(FromHex("00 00 00"), Id3v2Header(3, 0, 5)));
    EXPECT_EQ(Id3v2::ReadID3v2Extent(stream, 3), 15u);
    EXPECT_EQ(stream.Position(), 3);
    // A position past the end counts as no tag rather than as an error.
    EXPECT_EQ(Id3v2::ReadID3v2Extent(stream, 100), 0u);
    stream.SetPosition(3);
    EXPECT_TRUE(Id3v2::HasID3v2Identifier(stream));
    // Unlike ReadID3v2Extent, this check leaves the stream behind the three identifier bytes, so a
    // caller can go on reading the version.
    EXPECT_EQ(stream.Position(), 6);
}
