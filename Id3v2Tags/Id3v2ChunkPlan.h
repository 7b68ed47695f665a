// Where a new tag goes in a WAV, RF64 or AIFF file, decided from the numbers
// of its layout alone:
//
// - InPlace: the tag in the ID3 chunk claims at least the new tag's size;
//   the new tag goes over it, the rest of its extent is padding, no size in
//   the file changes.
// - Append: the chunk to write (a grown ID3 chunk, or a new one) ends the
//   file; it is written where it goes, the file grows, and the size fields
//   are updated, all in the same file.
// - Rewrite: bytes follow the chunk to write; a new file is put together
//   from the old bytes before it, the chunk and the old bytes after it.
// - Refuse: with a result code, before anything is written.
//
// The chunk written by Append and Rewrite replaces the old bytes
// [ReplaceFrom, ReplaceTo): an optional zero byte (the pad byte of an odd
// chunk that ends the file), the ID3 chunk's id and size, the tag with its
// padding, then zero bytes up to the chunk size, which is even so that no
// pad byte follows it. The container size field gets ContainerSize, which
// grows by exactly the bytes the container gains.
#pragma once

#include <cstdint>

#include "Id3v2Tags/Id3v2ChunkWalk.h"

namespace Id3v2 {

struct TChunkSavePlan {
    enum class Route { InPlace, Append, Rewrite, Refuse };
    Route How = Route::Refuse;
    int Refusal = 0;            // the result code when refused
    std::uint32_t Padding = 0;  // zero bytes behind the frames

    std::int64_t TagAt = 0;  // InPlace: where the tag starts

    std::int64_t ReplaceFrom = 0;
    std::int64_t ReplaceTo = 0;
    bool PadByteFirst = false;
    std::uint32_t ChunkSize = 0;
    std::uint64_t ContainerSize = 0;

    // The bytes of the chunk to write, pad byte and header included.
    std::uint64_t ChunkBytes() const { return (PadByteFirst ? 1u : 0u) + 8u + ChunkSize; }
};

// frames_size: the new tag without padding (header included); default_padding:
// the padding of a grown or new tag.
TChunkSavePlan PlanChunkSave(const TChunkLayout& layout, std::uint64_t frames_size, std::uint32_t default_padding);

// How far a rewrite moves the bytes behind its chunk. Chunks have even
// sizes, so an odd shift stays odd whatever the padding.
std::int64_t ChunkShift(const TChunkSavePlan& plan);

}  // namespace Id3v2
