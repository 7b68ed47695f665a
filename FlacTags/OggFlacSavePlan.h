// Where the new header pages of an Ogg FLAC stream go, decided from numbers
// alone: over the old header pages when the new ones, closed by a padding
// packet, take exactly their bytes and their number; otherwise into a
// rewritten file with
// the usual padding. And by how much the numbers of the stream's audio pages
// move behind them.
#pragma once

#include <cstdint>

namespace FlacTags {

// What the walk over the file found.
struct TOggFlacLayout {
    std::int64_t HeaderBytes = 0;          // the old header pages behind the first page
    std::uint32_t FirstPageSequence = 0;   // number of the first page (the STREAMINFO packet)
    std::uint32_t LastHeaderSequence = 0;  // number of the last old header page
};

// The new header pages without the padding packet.
struct TOggFlacNewHeader {
    std::int64_t PagesSize = 0;
    std::int64_t PageCount = 0;
    std::int64_t FreshPadding = 0;  // padding body of a rewrite
};

struct TOggFlacSavePlan {
    bool InPlace = false;
    bool Refused = false;        // the padding does not fit its block's length field
    std::int64_t Padding = 0;    // body of the closing padding block
    std::int64_t PagesSize = 0;  // bytes of all new header pages, padding included
    std::int64_t PageCount = 0;
    std::int64_t Shift = 0;  // added to the numbers of the stream's audio pages
};

TOggFlacSavePlan PlanOggFlacSave(const TOggFlacLayout& layout, const TOggFlacNewHeader& header);

}  // namespace FlacTags
