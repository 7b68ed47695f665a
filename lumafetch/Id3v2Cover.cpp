// The cover of an ID3v2 tag: the APIC frames of ID3v2.3 and 2.4 tags and the
// PIC frames of 2.2 tags, at the start of an MPEG file or in the ID3 chunk
// of a WAV, RF64 or AIFF file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CoverReaders.h"
#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Id3v2Tags/Id3v2Size.h"
#include "Platform/Endian.h"
#include "Platform/WalkCursor.h"

namespace Lumafetch {

namespace {

constexpr std::uint8_t kTagUnsynchronised = 0x80;
constexpr std::uint8_t kTagExtendedHeader = 0x40;
constexpr std::uint8_t kV22Compressed = 0x40;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// ID3v2.3 frame flags, then ID3v2.4 ones.
constexpr std::uint16_t kV3Compressed = 0x0080, kV3Encrypted = 0x0040, kV3Grouped = 0x0020;
constexpr std::uint16_t kV4Grouped = 0x0040, kV4Compressed = 0x0008, kV4Encrypted = 0x0004,
                        kV4Unsynchronised = 0x0002, kV4DataLength = 0x0001;

// Undoes the unsynchronisation scheme: FF 00 stands for FF.
std::vector<std::uint8_t> Resynchronised(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint8_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && i + 1 < count && bytes[i + 1] == 0) ++i;
    }
    return out;
}

// The length of a text up to and with its terminator: two zero bytes on a
// two-byte boundary in UTF-16 (encodings 1 and 2), else one zero byte.
std::size_t TerminatedLength(const std::uint8_t* bytes, std::size_t count, std::uint8_t encoding) {
    if (encoding == 1 || encoding == 2) {
        for (std::size_t i = 0; i + 1 < count; i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0) return i + 2;
        return kNotFound;
    }
    const void* zero = std::memchr(bytes, 0, count);
    return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes) + 1 : kNotFound;
}

// Encoding, MIME type (2.2: a three-letter format), picture type,
// description, then the image.
void OfferPictureFrame(const std::uint8_t* content, std::size_t count, bool v22, TCoverChoice& choice) {
    if (count < 1) return;
    const std::uint8_t encoding = content[0];
    std::size_t at = 1;
    if (v22) {
        at += 3;
    } else {
        const std::size_t mime = TerminatedLength(content + 1, count - 1, 0);
        if (mime == kNotFound) return;
        at += mime;
    }
    if (at >= count) return;
    const std::uint32_t picture_type = content[at++];
    const std::size_t description = TerminatedLength(content + at, count - at, encoding);
    if (description == kNotFound) return;
    at += description;
    choice.Offer(picture_type, std::vector<std::uint8_t>(content + at, content + count));
}

struct TFrameFormat {
    std::uint8_t Version = 3;
    bool AllUnsynchronised = false;  // 2.4: the tag header says every frame is
};

// A picture frame of 2.3 or 2.4 with its flags: compressed and encrypted
// frames are passed over, a group byte and a data length are stepped over.
void OfferFlaggedFrame(const std::uint8_t* content, std::size_t count, std::uint16_t flags, const TFrameFormat& format,
                       TCoverChoice& choice) {
    const bool v4 = format.Version == 4;
    if (flags & (v4 ? kV4Compressed | kV4Encrypted : kV3Compressed | kV3Encrypted)) return;
    std::size_t skip = (flags & (v4 ? kV4Grouped : kV3Grouped)) ? 1 : 0;
    if (v4 && (flags & kV4DataLength)) skip += 4;
    if (skip > count) return;
    if (v4 && (format.AllUnsynchronised || (flags & kV4Unsynchronised))) {
        const std::vector<std::uint8_t> plain = Resynchronised(content + skip, count - skip);
        OfferPictureFrame(plain.data(), plain.size(), false, choice);
        return;
    }
    OfferPictureFrame(content + skip, count - skip, false, choice);
}

// Walks the frames of the tag body from start; every frame must fit in the
// body, and the walk ends at padding or at the first frame that does not.
void WalkFrames(const std::vector<std::uint8_t>& body, std::size_t start, const TFrameFormat& format,
                TCoverChoice& choice) {
    const bool v22 = format.Version == 2;
    const std::size_t header_size = v22 ? 6 : 10;
    Platform::TWalkCursor cursor(static_cast<std::int64_t>(start), static_cast<std::int64_t>(body.size()));
    while (!choice.Settled() && cursor.Fits(header_size)) {
        const std::uint8_t* header = body.data() + cursor.Position();
        if (header[0] == 0) break;  // padding
        const std::uint32_t size = v22                  ? Platform::GetBE24(header + 3)
                                   : format.Version == 3 ? Platform::GetBE32(header + 4)
                                                         : Id3v2::DecodeSyncsafe(header + 4);
        cursor.Advance(static_cast<std::int64_t>(header_size));
        if (!cursor.Fits(size)) break;
        const std::uint8_t* content = body.data() + cursor.Position();
        if (v22 && std::memcmp(header, "PIC", 3) == 0) OfferPictureFrame(content, size, true, choice);
        if (!v22 && std::memcmp(header, "APIC", 4) == 0)
            OfferFlaggedFrame(content, size, Platform::GetBE16(header + 8), format, choice);
        if (size > 0) cursor.Advance(size);
    }
}

// Where the frames start behind an extended header; kNotFound when it does
// not fit in the body.
std::size_t FirstFrame(const std::vector<std::uint8_t>& body, std::uint8_t version) {
    if (body.size() < 4) return kNotFound;
    const std::uint64_t extended = version == 3 ? std::uint64_t{Platform::GetBE32(body.data())} + 4
                                                : Id3v2::DecodeSyncsafe(body.data());
    return extended <= body.size() ? static_cast<std::size_t>(extended) : kNotFound;
}

}  // namespace

void FindId3v2Cover(Platform::TStream& file, std::int64_t at, std::int64_t limit, TCoverChoice& choice) {
    std::uint8_t header[Id3v2::kId3v2HeaderSize];
    file.SetPosition(at);
    if (limit - at < static_cast<std::int64_t>(sizeof header) || file.Read(header, sizeof header) != sizeof header)
        return;
    if (std::memcmp(header, "ID3", 3) != 0 || header[3] < 2 || header[3] > 4) return;
    const std::uint8_t version = header[3];
    const std::uint8_t flags = header[5];
    if (version == 2 && (flags & kV22Compressed)) return;
    // A tag that claims more bytes than are there is refused before anything
    // of that size is read.
    const std::uint32_t size = Id3v2::DecodeSyncsafe(header + 6);
    if (size > limit - at - static_cast<std::int64_t>(sizeof header)) return;
    std::vector<std::uint8_t> body = file.ReadBytes(size);
    if (version < 4 && (flags & kTagUnsynchronised)) body = Resynchronised(body.data(), body.size());
    std::size_t start = 0;
    if (version > 2 && (flags & kTagExtendedHeader)) start = FirstFrame(body, version);
    if (start == kNotFound) return;
    WalkFrames(body, start, {version, version == 4 && (flags & kTagUnsynchronised) != 0}, choice);
}

void FindId3ChunkCover(Platform::TStream& file, TCoverChoice& choice) {
    const Id3v2::TChunkLayout layout = Id3v2::ReadChunkLayout(file);
    if (!layout.FormMatches || !layout.HasId3Chunk) return;
    const std::int64_t data = layout.Id3ChunkAt + 8;
    const std::int64_t end =
        std::min<std::int64_t>(data + static_cast<std::int64_t>(layout.Id3ChunkSize), static_cast<std::int64_t>(layout.FileSize));
    FindId3v2Cover(file, data, end, choice);
}

}  // namespace Lumafetch
