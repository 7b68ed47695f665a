// The size of an ID3v2 tag at the start of a file, which some programs put in
// front of FLAC and Ogg streams.
#pragma once

#include <cstdint>

#include "Platform/Stream.h"

namespace FlacTags {

// Seeks to the start and reads the ID3v2 header there. Returns the tag size
// (header included, footer not counted) when the stream begins with "ID3",
// 0 when it does not or when the declared size runs past the end of the
// stream. The stream position is left behind the bytes read.
std::int64_t SkipID3v2(Platform::TStream& stream);

}  // namespace FlacTags
