// The page layer: checksums, lacing, the pages a packet becomes, reading
// pages back and renumbering them.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "OggFixtures.h"
#include "OggTags/OggCrc.h"
#include "OggTags/OggPage.h"
#include "OggTags/OggStream.h"
#include "Platform/Endian.h"
#include "Platform/MemoryStream.h"
#include "support/Bytes.h"

namespace {

using oggtest::Bytes;

// The generator is seeded with a fixed number, so the same size and seed give the same bytes on
// each call and each run. The tests lean on this when they build one body twice and compare the
// pages made from it.
Bytes Pattern(std::size_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The identification page of an Opus file written by ffmpeg, with the
// checksum libogg gave it.
const char* kKnownPage =
    "4f67675300020000000000000000 48cb0ff4 00000000 d4214c55 01 13"
    "4f707573486561640101380180bb0000000000";

TEST(OggCrc, MatchesKnownValues) {
    const Bytes known = test::FromHex(kKnownPage);
    Bytes zeroed = known;
    // A page's checksum is taken with its own four bytes, 22 to 25, set to zero, so they are
    // cleared in a copy while known keeps the value to compare with.
    std::fill(zeroed.begin() + 22, zeroed.begin() + 26, 0);
    // Empty input must give 0: the sum starts from 0 and nothing is XORed in at the end. The last
    // row reads the expected sum from the untouched page, stored low byte first.
    const struct {
        const char* what;
        Bytes bytes;
        std::uint32_t crc;
    } cases[] = {
        {"nothing", {}, 0},
        {"check string", test::TextBytes("123456789"),
         0x89A1897Fu},  // the CRC-32/POSIX check value before its final XOR
        {"page written by libogg", zeroed, Platform::GetLE32(known.data() + 22)},
    };
    for (const auto& c : cases) EXPECT_EQ(OggTags::OggCrc(c.bytes.data(), c.bytes.size()), c.crc) << c.what;
}

// Eight bytes at a time, and 64 bytes folded at a time, must give what one
// byte at a time gives, whatever the length and the alignment, and a
// checksum must continue across calls.
TEST(OggCrc, WholeBlocksEqualOneByteAtATime) {
    // 400 bytes leave room for several 64-byte blocks with an uneven rest before and behind them,
    // and the eight starts below shift the data through each offset within an eight-byte word.
    const Bytes data = Pattern(400);
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t length = 0; start + length <= data.size(); ++length) {
            // Each call gets the sum of the bytes before it as its start value, so this loop also
            // checks that a checksum goes on across calls. At length 0 it stays 0, which the block
            // version must return too.
            std::uint32_t bytewise = 0;
            for (std::size_t i = 0; i < length; ++i) bytewise = OggTags::OggCrc(&data[start + i], 1, bytewise);
            ASSERT_EQ(OggTags::OggCrc(&data[start], length), bytewise) << start << " " << length;
            // A start value acts like a change to the first four bytes of the data, high byte
            // first: beginning with 0xDEADBEEF XORs DE AD BE EF into them. As the checksum is
            // linear, the results differ by the sum of those four bytes followed by length - 4
            // zero bytes. Under four bytes there is no room for the change, and length - 4 would
            // wrap around.
            if (length >= 4)
                ASSERT_EQ(OggTags::OggCrc(&data[start], length, 0xDEADBEEF),
                          OggTags::OggCrc(&data[start], length, 0) ^
                              OggTags::OggCrcOfChange(Bytes{0xDE, 0xAD, 0xBE, 0xEF}.data(), 4, length - 4))
                    << start << " " << length;
        }
}

// A new sequence number mends the checksum without reading the body: a
// right checksum stays right, a wrong one stays wrong by as much.
TEST(OggPage, NewSequenceNumberKeepsTheChecksumRightOrWrong) {
    // The sizes cover an empty body, short ones, 17 full lacing values closed by a 0 (4335 = 17 x
    // 255), and the largest body a page can hold (65025 = 255 x 255).
    for (std::size_t body : {0, 1, 100, 4335, 65025}) {
        std::vector<std::uint8_t> lacing(body / 255, 255);
        lacing.push_back(static_cast<std::uint8_t>(body % 255));
        // The count of lacing values is a single byte in the header, so 255 is the limit. Only
        // 65025 gets here with 256 values; cutting drops its closing 0, which carries no bytes, so
        // real_body is still 65025.
        if (lacing.size() > 255) lacing.resize(255);
        const std::size_t real_body = std::accumulate(lacing.begin(), lacing.end(), std::size_t{0});
        Bytes page = oggtest::MakePage(7, 3, 0, lacing, Pattern(real_body, static_cast<unsigned>(body)));
        // The same body and lacing with the new number from the start: what the page must look
        // like after the change, checksum included.
        Bytes expected = oggtest::MakePage(7, 0x12345678, 0, lacing, Pattern(real_body, static_cast<unsigned>(body)));
        OggTags::SetPageSequence(page.data(), page.size(), 0x12345678);
        EXPECT_EQ(page, expected) << body;

        // The damage is one XOR in the lowest checksum byte. It must come through the renumbering
        // as the same XOR; a checksum worked out anew from the whole page would wipe it out and
        // make a damaged page look right.
        Bytes corrupt = page;
        corrupt[22] ^= 0x5A;
        OggTags::SetPageSequence(corrupt.data(), corrupt.size(), 9);
        Bytes reference = page;
        OggTags::SetPageSequence(reference.data(), reference.size(), 9);
        EXPECT_EQ(corrupt[22], reference[22] ^ 0x5A) << body;
        EXPECT_TRUE(std::equal(corrupt.begin() + 23, corrupt.end(), reference.begin() + 23)) << body;
    }
}

// Two packet sizes and the pages they must become. open means the second packet goes on behind
// these pages, so no lacing value below 255 may end it.
struct TLacingCase {
    const char* what;
    std::int64_t first;
    std::int64_t second;  // -1: none
    bool open;
    // Per page: the lacing values as "count x value" runs, and whether it continues a packet.
    std::vector<std::pair<std::vector<std::pair<int, int>>, bool>> pages;
};

// Writes the runs out in full: {17, 255}, {1, 0} becomes seventeen values of 255 and then one 0.
std::vector<std::uint8_t> Expand(const std::vector<std::pair<int, int>>& runs) {
    std::vector<std::uint8_t> values;
    for (const auto& [count, value] : runs)
        values.insert(values.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(value));
    return values;
}

TEST(OggPage, LacingOfOneAndTwoPackets) {
    // A page that the first packet does not finish stops at 17 values, 4335 bytes; the page where
    // it ends takes the second packet up to 255 values. So 4400 bytes leave 65 for the next page,
    // followed there by 300 as 255 and 45. With 10 bytes first, 254 values are left for the second
    // packet: of the 300 that 255 * 300 bytes need, 46 go on behind, and then the closing 0.
    const TLacingCase cases[] = {
        {"100 bytes", 100, -1, false, {{{{1, 100}}, false}}},
        {"255 bytes closed by 0", 255, -1, false, {{{{1, 255}, {1, 0}}, false}}},
        {"empty packet", 0, -1, false, {{{{1, 0}}, false}}},
        {"4335 bytes on one page", 4335, -1, false, {{{{17, 255}, {1, 0}}, false}}},
        {"4336 bytes on two pages", 4336, -1, false, {{{{17, 255}}, false}, {{{1, 1}}, true}}},
        {"second packet closed", 10, 510, false, {{{{1, 10}, {2, 255}, {1, 0}}, false}}},
        {"second packet left open", 10, 510, true, {{{{1, 10}, {2, 255}}, false}}},
        {"no second bytes, open", 10, 0, true, {{{{1, 10}}, false}}},
        {"long first packet, then the second",
         4400,
         300,
         false,
         {{{{17, 255}}, false}, {{{1, 65}, {1, 255}, {1, 45}}, true}}},
        // The page ending the first packet holds 255 values; the rest of
        // the second packet and its closing 0 go on a page behind.
        {"second packet longer than a page",
         10,
         255 * 300,
         false,
         {{{{1, 10}, {254, 255}}, false}, {{{46, 255}, {1, 0}}, true}}},
        {"second packet exactly filling the page",
         10,
         255 * 254,
         false,
         {{{{1, 10}, {254, 255}}, false}, {{{1, 0}}, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pages = OggTags::LayOutPackets(c.first, c.second, c.open);
        // This has to end the test on a mismatch, because the loop indexes both lists with the
        // same i.
        ASSERT_EQ(pages.size(), c.pages.size());
        std::int64_t size = 0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].LacingValues, Expand(c.pages[i].first)) << "page " << i;
            EXPECT_EQ(pages[i].Continued, c.pages[i].second) << "page " << i;
            ASSERT_LE(pages[i].LacingValues.size(), 255u);
            // A page takes 27 fixed header bytes, one byte for each lacing value, and its body.
            size += 27 + static_cast<std::int64_t>(pages[i].LacingValues.size()) + pages[i].BodySize;
        }
        EXPECT_EQ(OggTags::LaidOutSize(pages), size);
        // A second size of -1 means no packet and must not take a byte off the sum.
        const std::int64_t total = c.first + std::max<std::int64_t>(c.second, 0);
        EXPECT_EQ(std::accumulate(pages.begin(), pages.end(), std::int64_t{0},
                                  [](std::int64_t s, const auto& p) { return s + p.BodySize; }),
                  total);
    }
}

// The pages of the cases of the page format: sizes, headers and bytes.
TEST(OggStream, WritePacketPagesAndTheirSize) {
    // Each page size is written as fixed header + lacing values + body. 255 bytes need two lacing
    // values, 255 and 0, while 4336 bytes fill one page and leave a single byte for the next.
    const struct {
        std::int64_t size;
        std::vector<std::int64_t> page_sizes;
    } cases[] = {
        {100, {27 + 1 + 100}},
        {255, {27 + 2 + 255}},
        {4336, {27 + 17 + 4335, 27 + 1 + 1}},
        {3 * 4335 + 7, {27 + 17 + 4335, 27 + 17 + 4335, 27 + 17 + 4335, 27 + 1 + 7}},
    };
    Platform::TMemoryStream template_stream(test::FromHex(kKnownPage));
    OggTags::TOGGStream writer(&template_stream);
    ASSERT_TRUE(writer.HasTemplate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes packet = Pattern(static_cast<std::size_t>(c.size));
        Platform::TMemoryStream source(packet), target;
        EXPECT_EQ(writer.WritePacket(source, target), static_cast<int>(c.page_sizes.size()));
        EXPECT_EQ(target.Size(), OggTags::TOGGStream::PagesSize(c.size));
        const auto pages = oggtest::PagesOf(target.Bytes());
        ASSERT_EQ(pages.size(), c.page_sizes.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(static_cast<std::int64_t>(pages[i].bytes.size()), c.page_sizes[i]);
            // The template page has number 0 and WritePacket starts one behind it. The writer is
            // shared by all the cases, so this also shows that writing does not move the
            // template's number on.
            EXPECT_EQ(pages[i].sequence, i + 1);
            EXPECT_EQ(pages[i].serial, 0xF40FCB48u);
            // The template is a first page with header type 2; that flag must not be carried over
            // to the pages written from it.
            EXPECT_EQ(pages[i].header_type, i == 0 ? 0 : OggTags::kPageContinued);
            // No packet ends on the pages before the last, and Ogg marks such pages with a special
            // granule value instead of a position.
            EXPECT_EQ(pages[i].granule, i + 1 == pages.size() ? 0 : OggTags::kNoGranule);
            EXPECT_TRUE(pages[i].checksum_ok);
        }
        EXPECT_EQ(oggtest::PacketsOf(pages, 0xF40FCB48u), std::vector<Bytes>{packet});
    }
}

TEST(OggStream, WritePacketsKeepsBothPacketsAndNumbersFromTheTemplate) {
    Platform::TMemoryStream template_stream(test::FromHex(kKnownPage));
    OggTags::TOGGStream writer(&template_stream);
    // Unlike WritePacket, WritePackets gives its first page the template's number itself, so the
    // pages count 5, 6, 7 and on, in both rounds of the loop.
    writer.Header.PageSequence = 5;
    // The second packet is a multiple of 255 long because a packet can only be left open when its
    // last lacing value is 255.
    const Bytes first = Pattern(5000, 2), second = Pattern(255 * 300, 3);
    for (const bool open : {false, true}) {
        Platform::TMemoryStream source(test::Concat(first, second)), target;
        const int written = writer.WritePackets(5000, source, target, open);
        const auto pages = oggtest::PagesOf(target.Bytes());
        ASSERT_EQ(static_cast<int>(pages.size()), written);
        // The second argument is the size of both packets together, where LayOutPackets takes the
        // second packet's own size.
        EXPECT_EQ(target.Size(), OggTags::TOGGStream::TwoPacketPagesSize(5000, 5000 + 255 * 300, open));
        for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].sequence, 5 + i);
        const auto packets = oggtest::PacketsOf(pages, 0xF40FCB48u);
        // Left open, the second packet is not finished by these pages.
        EXPECT_EQ(packets, open ? std::vector<Bytes>{first} : (std::vector<Bytes>{first, second}));
    }
}

TEST(OggStream, ReadingStopsAtAnythingThatIsNotAWholePage) {
    const Bytes page = oggtest::MakePacketsPage(1, 0, 2, {test::TextBytes("hello")});
    Bytes no_capture = page;
    no_capture[0] = 'X';
    Bytes lying_lacing = page;
    lying_lacing[27] = 200;  // the body is 5 bytes
    // Exactly the 27 fixed bytes, so the length alone does not rule the page out; byte 26, the
    // count of lacing values, promises 255 that do not follow.
    Bytes many_segments = Bytes(page.begin(), page.begin() + 27);
    many_segments[26] = 255;  // the lacing values themselves are missing
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty stream", {}},
        {"fewer than 27 bytes", Bytes(page.begin(), page.begin() + 20)},
        {"no OggS", no_capture},
        {"body cut short", Bytes(page.begin(), page.end() - 1)},
        {"lacing claims more than is there", lying_lacing},
        {"lacing values cut short", many_segments},
    };
    for (const auto& c : cases) {
        Platform::TMemoryStream stream(c.bytes), target;
        OggTags::TOGGStream reader(&stream);
        // A failed read puts the stream back where it stood, so CopyPage meets the same bytes, and
        // neither call may write to the target or count a page.
        EXPECT_FALSE(reader.ReadPageData(target)) << c.what;
        EXPECT_FALSE(reader.CopyPage(target)) << c.what;
        EXPECT_EQ(stream.Position(), 0) << c.what;
        EXPECT_EQ(target.Size(), 0) << c.what;
        EXPECT_EQ(reader.PageCount, 0) << c.what;
    }
    // Both calls move on by one whole page, whether they hand out the body or the full page, so
    // they can be mixed on one stream. The third read finds the end and leaves the count at 2.
    Platform::TMemoryStream stream(test::Concat(page, page)), body, whole;
    OggTags::TOGGStream reader(&stream);
    EXPECT_TRUE(reader.ReadPageData(body));
    EXPECT_EQ(body.Bytes(), test::TextBytes("hello"));
    EXPECT_TRUE(reader.CopyPage(whole));
    EXPECT_EQ(whole.Bytes(), page);
    EXPECT_FALSE(reader.ReadPageData(body));
    EXPECT_EQ(reader.PageCount, 2);
}

// Four pages get the numbers 0..3 and the fifth is left as it was; a page of
// another logical stream between them keeps its number.
TEST(OggStream, RenumberPagesStopsBehindTheLastNumber) {
    Bytes file;
    for (std::uint32_t i = 0; i < 5; ++i) {
        file = test::Concat(file, oggtest::MakePacketsPage(1, 10 + i, 0, {Pattern(50, i)}));
        if (i == 1) file = test::Concat(file, oggtest::MakePacketsPage(2, 77, 0, {Pattern(30)}));
    }
    Platform::TMemoryStream stream(file);
    OggTags::TOGGStream pages(&stream);
    // The 3 is the last number given out, not a count of pages: 10, 11, 12 and 13 become 0 to 3,
    // and 14 stays. The page numbered 77 is passed over without using up a number.
    EXPECT_TRUE(pages.RenumberPages(stream, 3, 0));
    const auto result = oggtest::PagesOf(stream.Bytes());
    ASSERT_EQ(result.size(), 6u);
    const std::uint32_t expected[] = {0, 1, 77, 2, 3, 14};
    for (std::size_t i = 0; i < result.size(); ++i) {
        EXPECT_EQ(result[i].sequence, expected[i]) << i;
        EXPECT_TRUE(result[i].checksum_ok) << i;
    }
    EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(file.size()));
}

// Copied onto another stream, the pages land behind what it holds, in the
// same order and with the same bodies; the stream's pages are numbered on
// from the first number, and both streams stand behind the last page.
TEST(OggStream, RenumberPagesToEndAppendsBehindTheTargetsPosition) {
    Bytes file;
    for (std::uint32_t i = 0; i < 3; ++i) {
        file = test::Concat(file, oggtest::MakePacketsPage(1, 40 + i, 0, {Pattern(300, i)}));
        if (i == 0) file = test::Concat(file, oggtest::MakePacketsPage(2, 9, 0, {Pattern(20)}));
    }
    const Bytes lead = test::TextBytes("lead");
    Platform::TMemoryStream source(file), target(lead);
    // The pages are written from the target's position on, so it has to stand behind "lead" first.
    target.SetPosition(target.Size());
    EXPECT_TRUE(OggTags::TOGGStream::RenumberPagesToEnd(source, target, 5));
    EXPECT_EQ(source.Position(), source.Size());
    EXPECT_EQ(target.Position(), target.Size());
    const Bytes written = target.Bytes();
    ASSERT_EQ(written.size(), lead.size() + file.size());
    EXPECT_TRUE(std::equal(lead.begin(), lead.end(), written.begin()));
    const auto before = oggtest::PagesOf(file);
    // The walk stops at the first bytes that are not a page, so it must begin behind "lead"; from
    // 0 it would find nothing.
    const auto after = oggtest::PagesOf(written, lead.size());
    ASSERT_EQ(after.size(), before.size());
    const std::uint32_t expected[] = {5, 9, 6, 7};
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].sequence, expected[i]) << i;
        EXPECT_EQ(after[i].serial, before[i].serial) << i;
        EXPECT_TRUE(after[i].checksum_ok) << i;
    }
    // Joining the packets again shows that the bodies came over whole and in order, whatever the
    // new numbers are.
    EXPECT_EQ(oggtest::PacketsOf(after, 1), oggtest::PacketsOf(before, 1));
}

}  // namespace
