// The size of an ID3v2 tag at the start of a file, which some programs put in
// front of FLAC and Ogg streams.
#pragma once

#include <cstdint>

#include "Platform/Stream.h"

namespace FlacTags {

// The bytes the ID3v2 tag at the start of the stream occupies (header, size
// and an ID3v2.4 footer), 0 when the stream does not begin with one or when
// its size runs past the end of the stream. The stream is left at its start.
std::int64_t SkipID3v2(Platform::TStream& stream);

}  // namespace FlacTags
