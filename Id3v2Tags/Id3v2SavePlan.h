// Where a new tag goes at the start of a plain (not chunked) file, decided
// from numbers alone: over the old tag when it fits there, otherwise at the
// front of a rewritten file with fresh padding.
#pragma once

#include <cstdint>

namespace Id3v2 {

struct TId3v2SavePlan {
    enum class Route { InPlace, Rewrite, Refuse };
    Route How = Route::Refuse;
    std::uint32_t Padding = 0;  // zero bytes behind the frames
    int Refusal = 0;            // the result code when refused
};

// old_extent: bytes the file's tag claims (0 for none); file_size: the
// file's length; frames_size: the new tag without padding (header included);
// default_padding: the padding of a new or grown tag.
TId3v2SavePlan PlanId3v2Save(std::uint64_t old_extent, std::uint64_t file_size, std::uint64_t frames_size,
                             std::uint32_t default_padding);

}  // namespace Id3v2
