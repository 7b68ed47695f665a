// Carrying out a chunk save plan (Id3v2ChunkPlan.h) on streams: the bytes of
// the new chunk and of the container's size field, written into the file
// itself (Append) or into a new file made from the old one (Rewrite). The
// file routes of the save and the fuzz target both use these.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Id3v2Tags/Id3v2ChunkPlan.h"
#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Platform/Stream.h"

namespace Id3v2 {

// The container size field of the plan, in the container's byte order and
// width (the field lies at layout.SizeFieldAt).
std::vector<std::uint8_t> ContainerSizeField(const TChunkLayout& layout, const TChunkSavePlan& plan);

// Writes the plan's chunk into file, which ends where the chunk's old bytes
// end: first the part that lies beyond the old end of the file, then (after
// settle, which forces those bytes to the disk) the part over the old bytes
// and the container size. Throws what the stream throws; a failure before
// the old bytes are written cuts the file back to its old length.
void AppendPlannedChunk(Platform::TStream& file, const TChunkLayout& layout, const TChunkSavePlan& plan,
                        std::span<const std::uint8_t> tag, const std::function<void()>& settle);

// Writes the new file into out (at its position): the old bytes up to the
// chunk with the new container size among them, the chunk, the old bytes
// after it. Throws what the streams throw, EReadError when old is shorter
// than its layout.
void WriteRewrittenFile(Platform::TStream& old, Platform::TStream& out, const TChunkLayout& layout,
                        const TChunkSavePlan& plan, std::span<const std::uint8_t> tag);

}  // namespace Id3v2
