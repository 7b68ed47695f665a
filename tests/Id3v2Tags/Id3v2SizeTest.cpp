// The bytes an ID3v2 tag occupies, from its header: as the ID3v2 library
// measures it, and as the Ogg and FLAC libraries step over a tag in front of
// their streams (they share no code with the ID3v2 library, so both readings
// run through the same cases).
#include <gtest/gtest.h>

#include "Id3v2Tags/Id3v2Size.h"
#include "OggTags/LeadingId3v2.h"
#include "Platform/MemoryStream.h"
#include "support/CodecTestBytes.h"

using codectest::Bytes;

namespace {

// "ID3", version, revision 0, flags, syncsafe size bytes as given.
std::vector<std::uint8_t> Header(std::uint8_t version, std::uint8_t flags, std::initializer_list<std::uint8_t> size) {
    return Bytes().Text("ID3").Raw({version, 0, flags}).Raw(size);
}

const struct {
    const char* name;
    std::uint64_t (*read)(Platform::TStream&, std::int64_t);
} kReaders[] = {{"ID3v2 library", Id3v2::ReadId3v2TagSize}, {"leading tag of Ogg and FLAC", OggTags::LeadingId3v2Size}};

}  // namespace

TEST(Id3v2Size, HeaderSizeAndFooter) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> header;
        std::uint64_t size;
    } cases[] = {
        {"2.3", Header(3, 0, {0, 0, 2, 1}), 10 + 257},
        {"2.3 has no footer whatever its flags", Header(3, 0xFF, {0, 0, 2, 1}), 10 + 257},
        {"2.4 without footer", Header(4, 0xEF, {0, 0, 2, 1}), 10 + 257},
        {"2.4 with footer", Header(4, 0x10, {0, 0, 2, 1}), 10 + 257 + 10},
        {"2.2", Header(2, 0x10, {0, 0, 0x20, 0}), 10 + 4096},
        {"empty tag", Header(4, 0, {0, 0, 0, 0}), 10},
        {"top bits of the size ignored", Header(3, 0, {0x80, 0x80, 0x82, 0x81}), 10 + 257},
        {"largest size with footer", Header(4, 0x10, {0x7F, 0x7F, 0x7F, 0x7F}), 10 + 268435455 + 10},
        {"lower-case identifier", Bytes().Text("id3").Raw({3, 0, 0, 0, 0, 2, 1}), 0},
        {"footer identifier", Bytes().Text("3DI").Raw({4, 0, 0x10, 0, 0, 2, 1}), 0},
        {"MPEG frame", Bytes().Raw({0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0}), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Id3v2::Id3v2TagSize(c.header.data()), c.size) << c.name;
        for (const auto& reader : kReaders) {
            Platform::TMemoryStream stream(c.header);
            EXPECT_EQ(reader.read(stream, 0), c.size) << c.name << ", " << reader.name;
        }
    }
}

// The header is read at the position asked for, the stream is put back
// there, and a header cut short is no tag. The claim is not checked against
// the stream's length.
TEST(Id3v2Size, ReadsAtAPositionAndPutsTheStreamBack) {
    const auto tag = Header(4, 0x10, {0, 0, 0, 5});
    Platform::TMemoryStream stream(Bytes().Raw({1, 2, 3}).Add(tag).v);
    const struct {
        std::int64_t position;
        std::uint64_t size;
    } cases[] = {{3, 25}, {0, 0}, {4, 0}, {13, 0}, {100, 0}};
    for (const auto& reader : kReaders) {
        for (const auto& c : cases) {
            stream.SetPosition(7);
            EXPECT_EQ(reader.read(stream, c.position), c.size) << c.position << ", " << reader.name;
            EXPECT_EQ(stream.Position(), c.position) << c.position << ", " << reader.name;
        }
        for (std::size_t length = 0; length < tag.size(); ++length) {
            Platform::TMemoryStream cut(
                std::vector<std::uint8_t>(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(length)));
            EXPECT_EQ(reader.read(cut, 0), 0u) << length << ", " << reader.name;
        }
    }
}
