// Reading the pictures of an ID3v2 tag (2.2, 2.3, 2.4) back from a file:
// the frame walk with the tag's and the frames' flags (unsynchronisation,
// extended header, group byte and data length) and the content of the
// attached-picture frames, APIC and 2.2's PIC. The tag model is never filled
// from a file; this is for callers that only look at what a file holds.
//
// Every size read is a claim: a tag that claims more bytes than it may have
// is refused before they are read, and the walk ends at a frame that does
// not fit in the tag.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "Platform/Stream.h"

namespace Id3v2 {

struct TId3v2Picture {
    std::uint32_t PictureType = 0;
    std::span<const std::uint8_t> Image;  // in the bytes it was read from; may be empty
};

// The picture of an APIC frame's content (encoding, MIME type, picture
// type, description, image) or, with v22, of a PIC frame's (its MIME type a
// three-letter format); none when the content ends before the picture type
// or a text has no terminator.
std::optional<TId3v2Picture> ReadPictureFrame(std::span<const std::uint8_t> content, bool v22);

// Calls visit with the picture of each APIC or PIC frame of the tag at
// position at of the stream, which must end by limit, in frame order, until
// it returns false. Compressed and encrypted frames, and tags that are
// not ID3v2.2 to 2.4 or are compressed as a whole, give none. Throws what
// the stream throws on a failing read.
void ForEachId3v2Picture(Platform::TStream& stream, std::int64_t at, std::int64_t limit,
                         const std::function<bool(const TId3v2Picture&)>& visit);

}  // namespace Id3v2
