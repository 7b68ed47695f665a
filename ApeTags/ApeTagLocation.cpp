#include "ApeTags/ApeTagLocation.h"

#include <cstring>
#include <vector>

#include "ApeTags/ApeItemWalk.h"
#include "Platform/ReadUpTo.h"
#include "Platform/WalkCursor.h"

namespace ApeTags {

namespace {

bool PreambleAt(Platform::TStream& stream, std::int64_t position) {
    if (position < 0) return false;
    stream.SetPosition(position);
    return HasAPEv2Preamble(stream);
}

bool Id3v1At(Platform::TStream& stream, std::int64_t position) {
    if (position < 0) return false;
    stream.SetPosition(position);
    std::uint8_t bytes[3];
    return Platform::ReadUpTo(stream, bytes, sizeof bytes) == sizeof bytes && std::memcmp(bytes, "TAG", 3) == 0;
}

}  // namespace

TAPEv2Location LocateAPEv2Tag(Platform::TStream& stream) {
    TAPEv2Location location;
    location.StreamSize = stream.Size();
    const std::int64_t size = location.StreamSize;
    // A footer that ends the stream wins over "TAG" 128 bytes before the
    // end: those three bytes then belong to the tag's own items, and taking
    // them for an ID3v1 block would put the new tag inside the old one.
    if (PreambleAt(stream, size - kRecordSize)) {
        location.Found = true;
        location.FooterPosition = size - kRecordSize;
        return location;
    }
    if (size >= kId3v1Size && Id3v1At(stream, size - kId3v1Size)) {
        location.HasId3v1 = true;
        const std::int64_t footer = size - kId3v1Size - kRecordSize;
        if (PreambleAt(stream, footer)) {
            location.Found = true;
            location.FooterPosition = footer;
        }
    }
    return location;
}

bool ReadFooter(Platform::TStream& stream, const TAPEv2Location& location, TAPEv2Record& footer) {
    stream.SetPosition(location.FooterPosition + static_cast<std::int64_t>(kPreambleSize));
    std::uint8_t fields[kRecordFieldsSize];
    if (Platform::ReadUpTo(stream, fields, sizeof fields) != sizeof fields) return false;
    footer = ParseRecordFields(fields);
    return true;
}

std::int64_t FirstItemPosition(const TAPEv2Location& location, const TAPEv2Record& footer) {
    if (footer.TagSize < kRecordSize) return -1;
    const std::int64_t first = location.FooterPosition + kRecordSize - footer.TagSize;
    return first < 0 ? -1 : first;
}

std::int64_t VerifiedTagStart(Platform::TStream& stream, const TAPEv2Location& location, const TAPEv2Record& footer) {
    const std::int64_t first = FirstItemPosition(location, footer);
    if (first < 0) return -1;
    stream.SetPosition(first);
    Platform::TWalkCursor cursor(first, location.FooterPosition);
    std::vector<std::uint8_t> key;
    // Every item takes at least 9 bytes, so the walk ends within the region
    // whatever the count says.
    for (std::uint32_t i = 0; i < footer.ItemCount; ++i) {
        TAPEv2ItemHead head;
        if (!ReadItemHead(stream, cursor, head) || !ReadItemKey(stream, cursor, key) ||
            !ReadItemValue(stream, cursor, head.ValueSize, nullptr))
            return -1;
    }
    if (cursor.Position() != location.FooterPosition) return -1;
    if ((footer.Flags & kFlagHasHeader) == 0) return first;
    const std::int64_t header = first - kRecordSize;
    return PreambleAt(stream, header) ? header : -1;
}

}  // namespace ApeTags
