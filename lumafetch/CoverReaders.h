// lumafetch's own readers of the cover, one for each kind of tag that
// inkstamp writes, each in the file named after its format. Each offers the
// pictures it finds to the choice; a reader reads only the metadata, never
// the audio, takes every size it reads as a claim to check against the
// bytes that are there, and may throw on a file it cannot read (the
// dispatcher, CoverReader.h, then takes no picture from it).
#pragma once

#include <cstdint>

#include "CoverChoice.h"
#include "Platform/Stream.h"

namespace Lumafetch {

// ApeCover.cpp: binary "Cover..." items of the APEv2 tag at the end of the
// file (a description, a NUL byte, then the image).
void FindApeCover(Platform::TStream& file, TCoverChoice& choice);

// Id3v2Cover.cpp: APIC (ID3v2.3, 2.4) and PIC (2.2) frames of the ID3v2 tag
// at position at, which must end by limit.
void FindId3v2Cover(Platform::TStream& file, std::int64_t at, std::int64_t limit, TCoverChoice& choice);
// Id3v2Cover.cpp: the same in the first "id3 " or "ID3 " chunk of a WAV,
// RF64 or AIFF/AIFC file.
void FindId3ChunkCover(Platform::TStream& file, TCoverChoice& choice);

// FlacCover.cpp: PICTURE blocks of a native or Ogg FLAC stream.
void FindFlacCover(Platform::TStream& file, TCoverChoice& choice);

// OggCover.cpp: METADATA_BLOCK_PICTURE fields of an Opus or Vorbis comment
// header.
void FindOggCover(Platform::TStream& file, TCoverChoice& choice);

// Mp4Cover.cpp: the data atoms of the covr item (MP4 and ALAC).
void FindMp4Cover(Platform::TStream& file, TCoverChoice& choice);

// WmaCover.cpp: WM/Picture attributes of a WMA (ASF) header.
void FindWmaCover(Platform::TStream& file, TCoverChoice& choice);

}  // namespace Lumafetch
