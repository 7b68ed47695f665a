// Finding an APEv2 tag at the end of a stream, before an optional 128-byte
// ID3v1 block (and a Lyrics3v2 block in front of it), and checking that an
// existing tag is what its footer claims.
#pragma once

#include <cstdint>

#include "ApeTags/ApeRecord.h"
#include "Platform/Stream.h"

namespace ApeTags {

inline constexpr std::int64_t kId3v1Size = 128;

struct TAPEv2Location {
    std::int64_t StreamSize = 0;
    bool HasId3v1 = false;         // the last 128 bytes are an ID3v1 block
    std::int64_t Lyrics3Size = 0;  // a Lyrics3v2 block right before the ID3v1 block, whole
    bool Found = false;            // "APETAGEX" at the footer position
    std::int64_t FooterPosition = -1;

    // The bytes behind the tag that a save keeps as they are: the Lyrics3v2
    // block and the ID3v1 block.
    std::int64_t KeptSize() const { return (HasId3v1 ? kId3v1Size : 0) + Lyrics3Size; }
};

// A footer right at the end of the stream is looked for first; otherwise,
// when the last 128 bytes start with "TAG", the footer is looked for right
// before them, and else before a Lyrics3v2 block that ends there (its last
// 15 bytes are its size, 6 ASCII digits, and "LYRICS200"; it starts with
// "LYRICSBEGIN"). Moves the stream's position.
TAPEv2Location LocateAPEv2Tag(Platform::TStream& stream);

// Reads the footer's fields (the 24 bytes after its preamble); false when
// fewer than 24 can be read.
bool ReadFooter(Platform::TStream& stream, const TAPEv2Location& location, TAPEv2Record& footer);

// Where the first item starts by the footer's claim: the end of the footer
// minus the tag size. -1 when the claim cannot be true: a tag size smaller
// than the footer itself, or a start before the beginning of the stream.
std::int64_t FirstItemPosition(const TAPEv2Location& location, const TAPEv2Record& footer);

// Where an existing tag begins (its header, or its first item when it has
// none), once the tag proves to be what the footer claims: the first item
// lies inside the stream, the items walked from there (as many as the
// footer counts, or fewer where they reach the footer: MoreItems) end
// exactly at the footer, and a claimed header carries the preamble. -1 when
// any of this fails, so that nothing outside the tag is ever taken for it.
std::int64_t VerifiedTagStart(Platform::TStream& stream, const TAPEv2Location& location, const TAPEv2Record& footer);

}  // namespace ApeTags
