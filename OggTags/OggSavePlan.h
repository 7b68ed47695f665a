// Where the new comment header of an Ogg Opus or Vorbis stream goes, decided
// from numbers alone: over the old header pages when the new pages take
// exactly their bytes (for Vorbis, with zero bytes behind the comment
// packet's framing byte to make them so) and their number, otherwise in a
// rewritten file; and
// by how much the numbers of the stream's later pages move.
#pragma once

#include <cstdint>

namespace OggTags {

enum class TOggCodec { Vorbis, Opus };

// What the reader found.
struct TOggHeaderLayout {
    TOggCodec Codec = TOggCodec::Opus;
    std::int64_t HeaderBytes = 0;          // the old pages of the comment header (and setup start)
    std::uint32_t FirstPageSequence = 0;   // number of the identification page
    std::uint32_t LastHeaderSequence = 0;  // number of the last old header page
    bool OtherPagesBetween = false;        // pages of other streams lie among the old header pages
};

// What goes into the new pages.
struct TOggNewHeader {
    std::int64_t CommentSize = 0;  // the comment packet without padding
    std::int64_t SetupSize = 0;    // Vorbis: the setup bytes that share the pages
    bool SetupOpen = true;         // the setup packet goes on behind the old pages
    std::int64_t MaxPadding = 2048;
};

struct TOggSavePlan {
    bool InPlace = false;
    std::int64_t Padding = 0;    // zero bytes behind the Vorbis framing byte
    std::int64_t PagesSize = 0;  // bytes of the new pages
    std::int64_t PageCount = 0;
    std::int64_t Shift = 0;  // added to the numbers of the stream's later pages
};

TOggSavePlan PlanOggSave(const TOggHeaderLayout& layout, const TOggNewHeader& header);

}  // namespace OggTags
