// lumafetch's own cover readers on files built byte by byte: which picture
// is taken (the front cover, else the first), the forms of ID3v2 frames that
// MediaInfo would otherwise hide from the command-line tests (versions 2.2
// to 2.4, unsynchronisation, extended headers, UTF-16 descriptions,
// compressed frames), ID3 chunks of either id, APEv2 items behind an ID3v2
// tag without a picture, FLAC picture blocks, and sizes that lie.
#include <gtest/gtest.h>

#include "ApeTags/ApeTag.h"
#include "OggTags/PictureBlockCodec.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "lumafetch/CoverReader.h"
#include "support/Bytes.h"
#include "support/TestSupport.h"

namespace {

using test::Bytes;
using test::Concat;
using test::TextBytes;

// A JPEG start, then bytes that tell the pictures apart (FF in them, for
// the unsynchronisation cases).
Bytes Image(std::uint8_t mark) { return {0xFF, 0xD8, 0xFF, 0xE0, mark, 0xFF, 0x00, 0xFF, 0xE1, mark}; }

Bytes Syncsafe(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 21 & 0x7F), static_cast<std::uint8_t>(value >> 14 & 0x7F),
            static_cast<std::uint8_t>(value >> 7 & 0x7F), static_cast<std::uint8_t>(value & 0x7F)};
}

// Inserts a zero byte behind every FF, which reading takes out again.
Bytes Unsynchronised(const Bytes& bytes) {
    Bytes out;
    for (std::uint8_t b : bytes) {
        out.push_back(b);
        if (b == 0xFF) out.push_back(0);
    }
    return out;
}

Bytes Frame(std::uint8_t version, const std::string& id, const Bytes& content, std::uint16_t flags = 0) {
    Bytes frame = TextBytes(id);
    if (version == 2) {
        Platform::PutBE24(frame, static_cast<std::uint32_t>(content.size()));
    } else {
        frame = Concat(frame, version == 3 ? Bytes{} : Syncsafe(static_cast<std::uint32_t>(content.size())));
        if (version == 3) Platform::PutBE32(frame, static_cast<std::uint32_t>(content.size()));
        Platform::PutBE16(frame, flags);
    }
    return Concat(frame, content);
}

// APIC content: Latin-1 (or the given encoding and description bytes).
Bytes Apic(std::uint8_t type, const Bytes& image, std::uint8_t encoding = 0, const Bytes& description = {0}) {
    return Concat(Concat(Concat(Bytes{encoding}, TextBytes(std::string("image/jpeg") + '\0')), Bytes{type}),
                  Concat(description, image));
}

Bytes Tag(std::uint8_t version, std::uint8_t flags, const Bytes& body) {
    return Concat(test::Id3v2Header(version, flags, static_cast<std::uint32_t>(body.size())), body);
}

// A few bytes that stand for MPEG audio behind the tag.
Bytes WithAudio(const Bytes& tag) { return Concat(tag, Bytes(64, 0x55)); }

Bytes ReadCover(const Bytes& file) {
    Platform::TMemoryStream stream(file);
    return Lumafetch::ReadOwnCover(stream);
}

struct TCase {
    const char* name;
    Bytes file;
    Bytes expected;
};

TEST(OwnCoverReader, Id3v2Frames) {
    const Bytes front = Image(3), back = Image(4), other = Image(0);
    const Bytes utf16_description = {0xFF, 0xFE, 'a', 0, 0, 0};
    const TCase cases[] = {
        {"front cover behind a back cover", Tag(3, 0, Concat(Frame(3, "APIC", Apic(4, back)), Frame(3, "APIC", Apic(3, front)))), front},
        {"first of two without a front cover", Tag(3, 0, Concat(Frame(3, "APIC", Apic(0, other)), Frame(3, "APIC", Apic(4, back)))), other},
        {"2.4, padding behind", Tag(4, 0, Concat(Frame(4, "APIC", Apic(3, front)), Bytes(100, 0))), front},
        {"2.4 frame unsynchronised, with data length",
         Tag(4, 0, Frame(4, "APIC", Concat(Syncsafe(20), Unsynchronised(Apic(3, front))), 0x0003)), front},
        {"2.4 tag unsynchronised", Tag(4, 0x80, Frame(4, "APIC", Unsynchronised(Apic(3, front)))), front},
        {"2.3 tag unsynchronised", Tag(3, 0x80, Unsynchronised(Frame(3, "APIC", Apic(3, front)))), front},
        {"2.3 extended header", Tag(3, 0x40, Concat(Bytes{0, 0, 0, 6, 0, 0, 0, 0, 0, 0}, Frame(3, "APIC", Apic(3, front)))), front},
        {"2.2 PIC", Tag(2, 0, Frame(2, "PIC", Concat(Concat(Bytes{0}, TextBytes("JPG")), Concat(Bytes{3, 0}, front)))), front},
        {"UTF-16 description", Tag(3, 0, Frame(3, "APIC", Apic(3, front, 1, utf16_description))), front},
        {"compressed frame passed over",
         Tag(3, 0, Concat(Frame(3, "APIC", Apic(3, back), 0x0080), Frame(3, "APIC", Apic(4, other)))), other},
        {"frame runs past the tag", [&] {
             Bytes tag = Tag(3, 0, Frame(3, "APIC", Apic(3, front)));
             tag[17] += 40;  // the frame's size
             return tag;
         }(), {}},
        {"description without its end", Tag(3, 0, Frame(3, "APIC", Apic(3, Bytes{}, 1, {'a', 0, 'b'}))), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::Hex(ReadCover(WithAudio(c.file))), test::Hex(c.expected));
    }
    // A tag that claims more bytes than the file has is not read.
    Bytes cut = Tag(3, 0, Frame(3, "APIC", Apic(3, front)));
    cut.resize(cut.size() - 3);
    EXPECT_TRUE(ReadCover(cut).empty());
}

// A RIFF or FORM file with a format chunk, an odd-sized chunk with its pad
// byte, a data chunk and then an ID3 chunk under the given id.
Bytes ChunkFile(bool aiff, const std::string& id3_id, const Bytes& tag) {
    const auto put = [&](Bytes& out, std::uint32_t value) {
        if (aiff) Platform::PutBE32(out, value);
        else Platform::PutLE32(out, value);
    };
    const auto chunk = [&](const std::string& id, const Bytes& data) {
        Bytes out = TextBytes(id);
        put(out, static_cast<std::uint32_t>(data.size()));
        out = Concat(out, data);
        if (data.size() % 2) out.push_back(0);
        return out;
    };
    Bytes body = TextBytes(aiff ? "AIFF" : "WAVE");
    body = Concat(body, chunk(aiff ? "COMM" : "fmt ", Bytes(aiff ? 18 : 16, 1)));
    body = Concat(body, chunk("odd ", Bytes(3, 2)));
    body = Concat(body, chunk(aiff ? "SSND" : "data", Bytes(40, 0)));
    body = Concat(body, chunk(id3_id, tag));
    Bytes file = TextBytes(aiff ? "FORM" : "RIFF");
    put(file, static_cast<std::uint32_t>(body.size()));
    return Concat(file, body);
}

TEST(OwnCoverReader, Id3ChunksOfEitherId) {
    const Bytes front = Image(3);
    const Bytes tag = Tag(3, 0, Frame(3, "APIC", Apic(3, front)));
    for (const bool aiff : {false, true}) {
        for (const char* id : {"id3 ", "ID3 "}) {
            SCOPED_TRACE(std::string(aiff ? "AIFF " : "WAV ") + id);
            EXPECT_EQ(test::Hex(ReadCover(ChunkFile(aiff, id, tag))), test::Hex(front));
            // The chunk is cut: its tag claims more than is there.
            Bytes cut = ChunkFile(aiff, id, tag);
            cut.resize(cut.size() - 4);
            EXPECT_TRUE(ReadCover(cut).empty());
        }
    }
}

// APEv2 tags as the library writes them into a file.
TEST(OwnCoverReader, ApeItems) {
    test::TempDir dir;
    const Bytes front = Image(3), back = Image(4);
    const auto tagged = [&](const std::string& name, const Bytes& start,
                            const std::vector<std::tuple<std::string, std::string, Bytes>>& pictures) {
        const std::string path = dir / name;
        test::WriteFileBytes(path, start);
        ApeTags::TAPEv2Tag tag;
        tag.AddTextFrame("Title", "x");
        for (const auto& [key, description, image] : pictures) {
            Platform::TMemoryStream picture(image);
            EXPECT_TRUE(tag.AddPictureFrame(key, picture, description));
        }
        EXPECT_EQ(tag.SaveToFile(path), ApeTags::apeOk);
        return path;
    };
    // Behind an ID3v2 tag without a picture.
    const Bytes id3_without_picture = WithAudio(Tag(3, 0, Frame(3, "TIT2", Concat(Bytes{0}, TextBytes("x")))));
    EXPECT_EQ(
        Lumafetch::ReadOwnCoverFile(tagged("a.mp3", id3_without_picture, {{"Cover", "Cover Art (front)", front}})),
        front);
    EXPECT_EQ(Lumafetch::ReadOwnCoverFile(
                  tagged("b.mp3", Bytes(64, 0x55),
                         {{"Cover Art (Back)", "back.jpg", back}, {"Cover Art (Front)", "front.jpg", front}})),
              front);
    EXPECT_EQ(Lumafetch::ReadOwnCoverFile(
                  tagged("c.mp3", Bytes(64, 0x55), {{"Notes", "x", front}, {"Cover Art (Back)", "back.jpg", back}})),
              back);
}

Bytes FlacBlock(int type, const Bytes& body, bool last) {
    Bytes out{static_cast<std::uint8_t>(type | (last ? 0x80 : 0))};
    Platform::PutBE24(out, static_cast<std::uint32_t>(body.size()));
    return Concat(out, body);
}

Bytes PictureBlock(std::uint32_t type, const Bytes& image) {
    OggTags::TPictureBlock picture;
    picture.PictureType = type;
    picture.MIMEType = "image/jpeg";
    picture.Data = image;
    return OggTags::BuildPictureBlock(picture);
}

TEST(OwnCoverReader, FlacPictureBlocks) {
    const Bytes front = Image(3), back = Image(4);
    Bytes streaminfo(34, 0);
    streaminfo[10] = 0x0A;  // 44.1 kHz, one channel, 16 bits
    streaminfo[11] = 0xC4;
    streaminfo[12] = 0x40;
    streaminfo[13] = 0xF0;
    const auto flac = [&](const Bytes& blocks) {
        return Concat(Concat(TextBytes("fLaC"), FlacBlock(0, streaminfo, false)), Concat(blocks, Bytes(32, 0xFF)));
    };
    Bytes lying = PictureBlock(3, front);
    lying[lying.size() - front.size() - 1] += 1;  // data length one more than the block holds
    const TCase cases[] = {
        {"front cover behind a back cover",
         flac(Concat(FlacBlock(6, PictureBlock(4, back), false), FlacBlock(6, PictureBlock(3, front), true))), front},
        {"behind an ID3v2 tag", Concat(Tag(3, 0, Bytes(20, 0)), flac(FlacBlock(6, PictureBlock(4, back), true))), back},
        {"picture longer than its block",
         flac(Concat(FlacBlock(6, lying, false), FlacBlock(6, PictureBlock(0, back), true))), back},
        {"block runs past the end",
         [&] {
             Bytes file = flac(FlacBlock(6, PictureBlock(3, front), true));
             file.resize(file.size() - 40);
             return file;
         }(),
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::Hex(ReadCover(c.file)), test::Hex(c.expected));
    }
}

// A stream whose reads fail (as the system's read of a bad sector does) once
// they reach fail_at.
class TFailingStream : public Platform::TMemoryStream {
public:
    TFailingStream(test::Bytes bytes, std::int64_t fail_at) : TMemoryStream(std::move(bytes)), fail_at_(fail_at) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        if (count > 0 && Position() + static_cast<std::int64_t>(count) > fail_at_ && Position() < Size())
            throw Platform::EReadFailed("Stream read error: Input/output error");
        return TMemoryStream::Read(buffer, count);
    }

private:
    std::int64_t fail_at_;
};

// A read that fails anywhere in a file is an error, never "no cover here":
// each reader either has the picture whole before the failure or passes the
// error on; none gives another picture, or none, instead.
TEST(OwnCoverReader, ReadErrorsAreNotTheEnd) {
    const Bytes front = Image(3);
    Bytes streaminfo(34, 0);
    streaminfo[10] = 0x0A;
    streaminfo[11] = 0xC4;
    streaminfo[12] = 0x40;
    streaminfo[13] = 0xF0;
    const TCase cases[] = {
        {"ID3v2 in an MP3 file", WithAudio(Tag(3, 0, Frame(3, "APIC", Apic(3, front)))), front},
        {"ID3 chunk of a WAV file", ChunkFile(false, "id3 ", Tag(3, 0, Frame(3, "APIC", Apic(3, front)))), front},
        {"FLAC picture block",
         Concat(Concat(TextBytes("fLaC"), FlacBlock(0, streaminfo, false)),
                Concat(FlacBlock(6, PictureBlock(3, front), true), Bytes(32, 0xFF))),
         front},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(test::Hex(ReadCover(c.file)), test::Hex(c.expected));
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(c.file.size()); ++at) {
            SCOPED_TRACE("reads fail from byte " + std::to_string(at));
            TFailingStream stream(c.file, at);
            try {
                EXPECT_EQ(test::Hex(Lumafetch::ReadOwnCover(stream)), test::Hex(c.expected));
            } catch (const Platform::EReadFailed&) {
            }
        }
    }
}

}  // namespace
