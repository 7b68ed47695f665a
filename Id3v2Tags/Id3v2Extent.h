// The reading a save does on files: recognising an ID3v2 tag at a position
// and measuring how many bytes it occupies (with the syncsafe sizes of
// Id3v2Size.h).
#pragma once

#include <cstdint>

#include "Id3v2Tags/Id3v2Size.h"
#include "Platform/Stream.h"

namespace Id3v2 {

// Reads three bytes at the current position (it advances) and answers whether
// they are "ID3"; fewer than three bytes answer false. A read that the
// system fails (Platform::EReadFailed) passes.
bool HasID3v2Identifier(Platform::TStream& stream);

// The bytes occupied by the ID3v2 tag at position: header and size field,
// plus a footer when an ID3v2.4 header says one follows; 0 when no tag starts
// there or the stream ends before a whole header. Only the header is read,
// and the stream is put back at position. The result is what the header
// claims: callers check it against the file's length. A failed read or seek
// passes as the stream's exception.
std::uint64_t ReadID3v2Extent(Platform::TStream& stream, std::int64_t position);

}  // namespace Id3v2
