// A chunk save plan (Id3v2ChunkPlan.h) as the plan the save route carries
// out: the new tag over the old one (InPlace), the chunk appended and the
// container size patched (Append), or the pieces of a new file (Rewrite).
// The save and the fuzz target both use it.
#pragma once

#include <cstdint>
#include <span>

#include "Id3v2Tags/Id3v2ChunkPlan.h"
#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Platform/SavePlan.h"

namespace Id3v2 {

// tag: the tag that SaveToStream wrote with the plan's padding; extra: the
// padding the rewrite adds to it (the plan must already count it, 0 for the
// other routes). The snapshot (Expected) is left to the caller.
//
// Append: the part of the chunk that lies beyond the old end of the file is
// the append (on the disk before anything else changes); the part over the
// old bytes and the container size are the patches. Rewrite: the old bytes
// up to the chunk with the new container size among them, the chunk, the old
// bytes after it.
Platform::TSavePlan ChunkWritePlan(const TChunkLayout& layout, const TChunkSavePlan& plan,
                                   std::span<const std::uint8_t> tag, std::int64_t extra);

}  // namespace Id3v2
