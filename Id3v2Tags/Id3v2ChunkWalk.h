// WAV, RF64 and AIFF/AIFC files keep their ID3v2 tag in a chunk of the
// container. This system names a new one "id3 " in RIFF and "ID3 " in AIFF;
// other taggers use either spelling in either container, so a chunk of
// either is the file's ID3 chunk. This reads what a save needs to know of
// such a file, as numbers: the container size that a new or grown chunk
// changes, the first ID3 chunk and the tag in it, and where a new chunk
// would go.
//
// Every size read from the file is a claim: a walk stops at a chunk that
// would run past the end of the file, and nothing is allocated from a size.
#pragma once

#include <cstdint>

#include "Platform/Stream.h"

namespace Id3v2 {

enum class TChunkContainer {
    Wave,  // "RIFF", size little-endian
    Rf64,  // "RF64": as WAVE, its sizes maybe in a "ds64" chunk
    Aiff,  // "FORM", size big-endian
};

struct TChunkLayout {
    TChunkContainer Container = TChunkContainer::Wave;
    std::uint64_t FileSize = 0;
    // The form type is the container's ("WAVE"; "AIFF" or "AIFC"). When it is
    // not, nothing else is read.
    bool FormMatches = false;
    // The container size (bytes after its size field) and where that field
    // lies: offset 4 (32 bits), or for an RF64 file whose offset 4 holds
    // 0xFFFFFFFF the RIFF size in its "ds64" chunk at offset 20 (64 bits).
    std::uint64_t ContainerSize = 0;
    std::int64_t SizeFieldAt = 4;
    bool SizeIs64 = false;
    // An RF64 file whose offset 4 holds 0xFFFFFFFF but whose first chunk is
    // not a whole "ds64" chunk: its real size is unknown.
    bool Ds64Missing = false;

    // The first ID3 chunk in the file, "id3 " or "ID3 " (also one behind the
    // container's end). A later one is not looked at.
    bool HasId3Chunk = false;
    std::int64_t Id3ChunkAt = 0;     // its id
    bool Id3ChunkUpperCase = false;  // its id is "ID3 ", not "id3 "; a grown chunk keeps it
    std::uint32_t Id3ChunkSize = 0;  // the size it claims
    std::int64_t Id3ChunkEnd = 0;    // after its data and pad byte, as far as the file has them
    std::uint64_t Id3TagExtent = 0;  // the bytes the tag at its data claims; 0 for no tag

    // Where a new chunk goes: behind the last chunk that starts more than 8
    // bytes before the container size value (and the end of the file), or in
    // front of the first chunk that runs past the end of the file.
    std::int64_t InsertAt = 0;
};

// Whether the first four bytes are a chunk container's, and which.
bool ChunkContainerOf(const std::uint8_t (&magic)[4], TChunkContainer& container);

// Reads the layout of the container file in stream (positioned anywhere;
// left anywhere). A file too short for its header reads as FormMatches false.
// Throws what the stream throws on a failing read; a short file is not one.
TChunkLayout ReadChunkLayout(Platform::TStream& stream);

// The 4-byte id of a new ID3 chunk in a container.
const char* Id3ChunkId(TChunkContainer container);
// The 4-byte id of the ID3 chunk a save writes: the file's own, or a new one's.
const char* Id3ChunkIdToWrite(const TChunkLayout& layout);
// The byte order of sizes in a container.
bool SizesAreBigEndian(TChunkContainer container);

}  // namespace Id3v2
