#include "ApeTags/ApeTagLocation.h"

#include <cstring>
#include <string_view>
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

// The size of a Lyrics3v2 block that ends at end, 0 when there is none:
// the six digits before "LYRICS200" count the block from "LYRICSBEGIN" up
// to them; the block as a whole takes those 15 bytes more.
std::int64_t Lyrics3v2SizeBefore(Platform::TStream& stream, std::int64_t end) {
    constexpr std::size_t kDigits = 6;
    constexpr std::string_view kEnd = "LYRICS200";
    constexpr std::string_view kBegin = "LYRICSBEGIN";
    constexpr auto kTrailer = static_cast<std::int64_t>(kDigits + kEnd.size());
    if (end < kTrailer + static_cast<std::int64_t>(kBegin.size())) return 0;
    stream.SetPosition(end - kTrailer);
    std::uint8_t trailer[kDigits + kEnd.size()];
    if (Platform::ReadUpTo(stream, trailer, sizeof trailer) != sizeof trailer) return 0;
    if (std::memcmp(trailer + kDigits, kEnd.data(), kEnd.size()) != 0) return 0;
    std::int64_t counted = 0;
    for (std::size_t i = 0; i < kDigits; ++i) {
        if (trailer[i] < '0' || trailer[i] > '9') return 0;
        counted = counted * 10 + (trailer[i] - '0');
    }
    const std::int64_t start = end - kTrailer - counted;
    if (counted < static_cast<std::int64_t>(kBegin.size()) || start < 0) return 0;
    stream.SetPosition(start);
    std::uint8_t begin[kBegin.size()];
    if (Platform::ReadUpTo(stream, begin, sizeof begin) != sizeof begin) return 0;
    return std::memcmp(begin, kBegin.data(), kBegin.size()) == 0 ? counted + kTrailer : 0;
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
        std::int64_t footer = size - kId3v1Size - kRecordSize;
        if (!PreambleAt(stream, footer)) {
            // Taggers of the MP3Gain kind leave APEv2, then Lyrics3v2, then
            // ID3v1; a Lyrics3v2 block stays where it is also when no APEv2
            // tag stands before it, so a new tag goes in front of it.
            location.Lyrics3Size = Lyrics3v2SizeBefore(stream, size - kId3v1Size);
            footer -= location.Lyrics3Size;
            if (location.Lyrics3Size == 0 || !PreambleAt(stream, footer)) return location;
        }
        location.Found = true;
        location.FooterPosition = footer;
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
    for (std::uint32_t i = 0; MoreItems(cursor, i, footer.ItemCount); ++i) {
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
