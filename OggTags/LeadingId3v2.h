// The ID3v2 tag that some programs put in front of Ogg and FLAC streams. The
// Ogg and FLAC libraries only step over it: this is their one reading of its
// header (FlacTags' SkipID3v2 goes through it too), and they share no code
// with the ID3v2 library, which measures the tags it writes with its own
// syncsafe sizes (Id3v2Tags/Id3v2Size.h).
#pragma once

#include <cstdint>

#include "Platform/Stream.h"

namespace OggTags {

// The bytes the ID3v2 tag at position occupies as its 10-byte header claims
// them: the header, the syncsafe size in its bytes 6 to 9, and 10 more for a
// footer when an ID3v2.4 header has its flag 0x10 set. 0 when fewer than 10
// bytes are left there or they do not begin "ID3". Callers check the claim
// against the stream's length. The stream is put back at position. Throws
// what the stream throws when it cannot seek or read (EStreamError,
// EReadError).
std::uint64_t LeadingId3v2Size(Platform::TStream& stream, std::int64_t position);

}  // namespace OggTags
