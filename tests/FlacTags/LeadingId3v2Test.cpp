// FLAC streams behind a leading ID3v2 tag whose size counts a footer.
#include <gtest/gtest.h>

#include "FlacFixture.h"
#include "FlacTags/FlacTag.h"
#include "FlacTags/SkipId3v2.h"
#include "Platform/MemoryStream.h"
#include "support/Bytes.h"
#include "support/TestSupport.h"

using namespace FlacTags;

namespace {

// An ID3v2 tag of total bytes with one title frame and padding, ending in a
// footer ("3DI" and the header's other nine bytes) when flags has 0x10.
std::vector<std::uint8_t> Id3v2Tag(std::uint8_t version, std::uint8_t flags, std::size_t total) {
    const bool footer = (flags & 0x10) != 0;
    // The size field leaves out the 10-byte header and, when there is one, the 10-byte footer: a
    // total of 300 gives 280 with a footer and 290 without. The total must be at least 25, or 35
    // with a footer, or the resize below cuts into the 15 bytes of the frame.
    const auto size = static_cast<std::uint32_t>(total - 10 - (footer ? 10 : 0));
    std::vector<std::uint8_t> tag = test::Id3v2Header(version, flags, size);
    tag.insert(tag.end(), {'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 3, 'a', 'b', 'c', 0});
    tag.resize(10 + size, 0);
    if (footer) {
        std::vector<std::uint8_t> foot = test::Id3v2Header(version, flags, size);
        foot[0] = '3';
        foot[1] = 'D';
        foot[2] = 'I';
        tag.insert(tag.end(), foot.begin(), foot.end());
    }
    return tag;
}

}  // namespace

TEST(FlacLeadingId3v2, FooterOfAVersion4TagIsSteppedOver) {
    test::TempDir dir;
    const std::string path = dir / "footer.flac";
    flactest::MakeFfmpegFlac(path);
    flactest::RawFlac raw = flactest::SplitFlac(path);
    // The offsets expected below hold only if nothing but the 300 new bytes stands before the
    // stream.
    ASSERT_TRUE(raw.prefix.empty());
    const std::int64_t audio_offset = raw.audio_offset;
    raw.prefix = Id3v2Tag(4, 0x10, 300);
    flactest::JoinFlac(raw, path);

    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(path, true), FlacResultOk);
    EXPECT_TRUE(tag.IsValid());
    EXPECT_EQ(tag.Layout.MetadataStart, 300);
    // 42 is the fLaC marker (4 bytes) plus STREAMINFO with its block header (4 + 34). The last 4
    // is the comment block's own header, so the offset is that of the block's body.
    EXPECT_EQ(tag.Layout.CommentBlockOffset, 300 + 42 + 4);
    EXPECT_EQ(tag.Layout.AudioStart, 300 + audio_offset);
    EXPECT_FALSE(tag.Model.Vendor.empty());
}

TEST(FlacLeadingId3v2, SkipSizesTheTagWithItsFooter) {
    // stream_bytes counts the fLaC marker, so it must be at least 4.
    const auto with_stream = [](std::vector<std::uint8_t> tag, std::size_t stream_bytes) {
        tag.insert(tag.end(), {'f', 'L', 'a', 'C'});
        tag.resize(tag.size() + stream_bytes - 4, 0);
        return tag;
    };
    // Built without a footer, as 100 bytes with a size of 90, then patched to claim one, which
    // makes the claimed length 110. With 9 bytes behind it that end lies past the stream and the
    // skip is 0; with 10 it fits exactly.
    auto claims_footer = Id3v2Tag(3, 0, 100);
    claims_footer[3] = 4;
    claims_footer[5] = 0x10;  // the ten bytes it claims are all that is left
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int64_t expected;
    } cases[] = {
        {"2.4 with footer", with_stream(Id3v2Tag(4, 0x10, 200), 50), 200},
        {"2.4 without footer", with_stream(Id3v2Tag(4, 0, 200), 50), 200},
        {"2.3 with the footer flag", with_stream(Id3v2Tag(3, 0x10, 190), 50), 180},
        {"footer that ends the file", Id3v2Tag(4, 0x10, 200), 200},
        {"footer claimed past the end", with_stream(claims_footer, 9), 0},
        {"footer claimed up to the end", with_stream(claims_footer, 10), 110},
    };
    // Version 2.3 has no footer, so its flag must add nothing: the 190-byte tag has a size of 170
    // and the skip is 10 + 170 = 180.
    for (const auto& c : cases) {
        Platform::TMemoryStream stream(c.bytes);
        EXPECT_EQ(SkipID3v2(stream), c.expected) << c.name;
    }
}
