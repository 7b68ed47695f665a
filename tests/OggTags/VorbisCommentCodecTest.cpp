// The Vorbis comment list: its exact bytes, round trips, and every length
// claim that lies.
#include <gtest/gtest.h>

#include "OggTags/VorbisCommentCodec.h"
#include "Platform/Exceptions.h"
#include "support/CodecTestBytes.h"

using codectest::Bytes;
using OggTags::TVorbisCommentField;
using OggTags::TVorbisComments;

namespace {

OggTags::TVorbisCommentParse Parse(const std::vector<std::uint8_t>& bytes) {
    return OggTags::ParseVorbisComments(bytes.data(), bytes.size());
}

}  // namespace

TEST(VorbisCommentCodec, BuildsTheExactBytes) {
    const TVorbisComments comments{"me", {{"TITLE", "A"}, {"X", ""}, {"", "v"}}};
    const std::vector<std::uint8_t> expected =
        Bytes().Le32(2).Text("me").Le32(3).Le32(7).Text("TITLE=A").Le32(2).Text("X=").Le32(2).Text("=v");
    EXPECT_EQ(codectest::Hex(OggTags::BuildVorbisComments(comments)), codectest::Hex(expected));
    EXPECT_EQ(OggTags::VorbisCommentsSize(comments), expected.size());

    EXPECT_EQ(codectest::Hex(OggTags::BuildVorbisComments({})), "00 00 00 00 00 00 00 00");
}

TEST(VorbisCommentCodec, ParsesWhatItBuilds) {
    const TVorbisComments cases[] = {
        {},
        {"", {{"TITLE", "A"}}},
        {"vendor only", {}},
        {"me", {{"COMMENT", "a=b=c"}, {"", "no name"}, {"EMPTY", ""}}},
        {"Zo\xC3\xAB", {{"ARTIST", "Zo\xC3\xAB"}, {"BYTES", std::string("\0\xFF\x01\r\n", 5)}}},
        {"v", {{"title", "lower"}, {"TITLE", "upper"}, {"title", "again"}}},  // order and repeats kept
    };
    for (const auto& comments : cases) {
        const auto bytes = OggTags::BuildVorbisComments(comments);
        const auto parse = Parse(bytes);
        EXPECT_EQ(parse.Comments, comments) << codectest::Hex(bytes);
        EXPECT_EQ(parse.DeclaredCount, comments.Fields.size());
        EXPECT_EQ(parse.End, bytes.size());
    }
}

// The list sits behind a packet's magic and in front of whatever follows it:
// appending keeps the magic, and End says where the list stops.
TEST(VorbisCommentCodec, ServesPacketsWithMagicAndFraming) {
    const TVorbisComments comments{"enc", {{"TITLE", "A"}}};
    std::vector<std::uint8_t> packet = {0x03, 'v', 'o', 'r', 'b', 'i', 's'};
    OggTags::AppendVorbisComments(packet, comments);
    packet.insert(packet.end(), {0x01, 0x05, 0x76});  // framing byte, then the setup header
    ASSERT_EQ(packet.size(), 7 + OggTags::VorbisCommentsSize(comments) + 3);
    EXPECT_EQ(std::string(packet.begin(), packet.begin() + 7), "\x03vorbis");

    const auto parse = OggTags::ParseVorbisComments(packet.data() + 7, packet.size() - 7);
    EXPECT_EQ(parse.Comments, comments);
    EXPECT_EQ(packet[7 + parse.End], 0x01);
}

// Fields of length 0 or with the top bit set take only their length bytes;
// fields without "=" are taken and dropped. All of them count as declared.
TEST(VorbisCommentCodec, SkipsEmptyTopBitAndNameOnlyFields) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<TVorbisCommentField> fields;
        std::uint32_t declared;
        std::size_t end;
    } cases[] = {
        {"length 0", Bytes().Le32(0).Le32(2).Le32(0).Le32(3).Text("A=1"), {{"A", "1"}}, 2, 19},
        {"top bit alone", Bytes().Le32(0).Le32(2).Le32(0x80000000).Le32(3).Text("A=1"), {{"A", "1"}}, 2, 19},
        {"all bits", Bytes().Le32(0).Le32(2).Le32(0xFFFFFFFF).Le32(3).Text("A=1"), {{"A", "1"}}, 2, 19},
        {"no equals sign", Bytes().Le32(0).Le32(2).Le32(4).Text("NAME").Le32(3).Text("A=1"), {{"A", "1"}}, 2, 23},
        {"bytes behind the list", Bytes().Le32(0).Le32(1).Le32(3).Text("A=1").Raw({1, 0, 0}), {{"A", "1"}}, 1, 15},
    };
    for (const auto& c : cases) {
        const auto parse = Parse(c.bytes);
        EXPECT_EQ(parse.Comments.Fields, c.fields) << c.name;
        EXPECT_EQ(parse.DeclaredCount, c.declared) << c.name;
        EXPECT_EQ(parse.End, c.end) << c.name;
    }
}

// Every claim is checked against the bytes left before anything is copied:
// a lie is EReadError, however large the claim.
TEST(VorbisCommentCodec, RefusesEveryLyingClaim) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"vendor length cut", Bytes().Raw({2, 0, 0})},
        {"vendor longer than the bytes", Bytes().Le32(3).Text("me").Le32(0)},
        {"vendor length with the top bit set", Bytes().Le32(0x80000002).Text("me").Le32(0)},
        {"vendor length at the largest", Bytes().Le32(0xFFFFFFFF).Text("me").Le32(0)},
        {"count missing", Bytes().Le32(2).Text("me")},
        {"count cut", Bytes().Le32(2).Text("me").Raw({1, 0})},
        {"count larger than the fields", Bytes().Le32(0).Le32(2).Le32(3).Text("A=1")},
        {"count at the largest", Bytes().Le32(0).Le32(0xFFFFFFFF).Le32(3).Text("A=1")},
        {"field length cut", Bytes().Le32(0).Le32(1).Raw({3, 0})},
        {"field longer than the bytes", Bytes().Le32(0).Le32(1).Le32(4).Text("A=1")},
        {"largest length without its top bit", Bytes().Le32(0).Le32(1).Le32(0x7FFFFFFF).Text("A=1")},
    };
    for (const auto& c : cases) EXPECT_THROW(Parse(c.bytes), Platform::EReadError) << c.name;
}
