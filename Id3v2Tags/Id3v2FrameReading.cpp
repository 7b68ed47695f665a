// The frames of an ID3v2 tag read back from a file, for their pictures: the
// APIC frames of ID3v2.3 and 2.4 tags and the PIC frames of 2.2 tags, at the
// start of an MPEG file or in the ID3 chunk of a WAV, RF64 or AIFF file.
#include "Id3v2Tags/Id3v2FrameReading.h"

#include <cstring>
#include <vector>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Format.h"
#include "Platform/Endian.h"
#include "Platform/WalkCursor.h"

namespace Id3v2 {

namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
constexpr std::size_t kExtendedSizeField = 4;  // 2.3: the size does not count its own field

using TVisit = std::function<bool(const TId3v2Picture&)>;

// Undoes the unsynchronisation scheme: FF 00 stands for FF.
std::vector<std::uint8_t> Resynchronised(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
    }
    return out;
}

// Offers the picture of a frame's content; false when the walk is to stop.
bool VisitPictureFrame(std::span<const std::uint8_t> content, bool v22, const TVisit& visit) {
    const std::optional<TId3v2Picture> picture = ReadPictureFrame(content, v22);
    return !picture || visit(*picture);
}

struct TFrameFormat {
    std::uint8_t Version = 3;
    bool AllUnsynchronised = false;  // 2.4: the tag header says every frame is
};

// A picture frame of 2.3 or 2.4 with its flags: compressed and encrypted
// frames are passed over, a group byte and a data length are stepped over.
bool VisitFlaggedFrame(std::span<const std::uint8_t> content, std::uint16_t flags, const TFrameFormat& format,
                       const TVisit& visit) {
    const bool v4 = format.Version == 4;
    if (flags &
        (v4 ? FrameFlags4::Compressed | FrameFlags4::Encrypted : FrameFlags3::Compressed | FrameFlags3::Encrypted))
        return true;
    std::size_t skip =
        (flags & (v4 ? FrameFlags4::GroupingIdentity : FrameFlags3::GroupingIdentity)) ? kGroupIdentifierSize : 0;
    if (v4 && (flags & FrameFlags4::DataLengthIndicator)) skip += kDataLengthSize;
    if (skip > content.size()) return true;
    if (v4 && (format.AllUnsynchronised || (flags & FrameFlags4::Unsynchronised))) {
        const std::vector<std::uint8_t> plain = Resynchronised(content.subspan(skip));
        return VisitPictureFrame(plain, false, visit);
    }
    return VisitPictureFrame(content.subspan(skip), false, visit);
}

// Walks the frames of the tag body from start; every frame must fit in the
// body, and the walk ends at padding or at the first frame that does not.
void WalkFrames(const std::vector<std::uint8_t>& body, std::size_t start, const TFrameFormat& format,
                const TVisit& visit) {
    const bool v22 = format.Version == 2;
    const std::size_t header_size = v22 ? kFrameHeaderSize22 : kFrameHeaderSize;
    Platform::TWalkCursor cursor(static_cast<std::int64_t>(start), static_cast<std::int64_t>(body.size()));
    for (bool go_on = true; go_on && cursor.Fits(header_size);) {
        const std::uint8_t* header = body.data() + cursor.Position();
        if (header[0] == 0) break;  // padding
        const std::uint32_t size = v22                   ? Platform::GetBE24(header + 3)
                                   : format.Version == 3 ? Platform::GetBE32(header + 4)
                                                         : DecodeSyncsafe(header + 4);
        cursor.Advance(static_cast<std::int64_t>(header_size));
        if (!cursor.Fits(size)) break;
        const std::span<const std::uint8_t> content(body.data() + cursor.Position(), size);
        if (v22 && std::memcmp(header, "PIC", 3) == 0) go_on = VisitPictureFrame(content, true, visit);
        if (!v22 && std::memcmp(header, "APIC", 4) == 0)
            go_on = VisitFlaggedFrame(content, Platform::GetBE16(header + 8), format, visit);
        if (size > 0) cursor.Advance(size);
    }
}

// Where the frames start behind an extended header; kNotFound when it does
// not fit in the body.
std::size_t FirstFrame(const std::vector<std::uint8_t>& body, std::uint8_t version) {
    if (body.size() < kExtendedSizeField) return kNotFound;
    const std::uint64_t extended =
        version == 3 ? std::uint64_t{Platform::GetBE32(body.data())} + kExtendedSizeField : DecodeSyncsafe(body.data());
    return extended <= body.size() ? static_cast<std::size_t>(extended) : kNotFound;
}

}  // namespace

void ForEachId3v2Picture(Platform::TStream& stream, std::int64_t at, std::int64_t limit, const TVisit& visit) {
    std::uint8_t header[kId3v2HeaderSize];
    stream.SetPosition(at);
    if (limit - at < static_cast<std::int64_t>(sizeof header) || stream.Read(header, sizeof header) != sizeof header)
        return;
    if (std::memcmp(header, "ID3", 3) != 0 || header[3] < 2 || header[3] > 4) return;
    const std::uint8_t version = header[3];
    const std::uint8_t flags = header[5];
    if (version == 2 && (flags & kTagCompressed22)) return;
    // A tag that claims more bytes than are there is refused before anything
    // of that size is read.
    const std::uint32_t size = DecodeSyncsafe(header + 6);
    if (size > limit - at - static_cast<std::int64_t>(sizeof header)) return;
    std::vector<std::uint8_t> body = stream.ReadBytes(size);
    if (version < 4 && (flags & kTagUnsynchronised)) body = Resynchronised(body);
    std::size_t start = 0;
    if (version > 2 && (flags & kTagExtendedHeader)) start = FirstFrame(body, version);
    if (start == kNotFound) return;
    WalkFrames(body, start, {version, version == 4 && (flags & kTagUnsynchronised) != 0}, visit);
}

}  // namespace Id3v2
