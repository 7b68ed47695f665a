// The starts of files that are containers of their own rather than MPEG
// audio. An ID3v2 tag at offset 0 is no part of any of them: their readers
// find no container there, or take every offset the file holds as wrong.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Id3v2 {

// Bytes the check reads from the start of a file.
inline constexpr std::size_t kContainerStartSize = 16;

// Whether the first count bytes of a file (fewer than kContainerStartSize
// only for a shorter file) begin an MP4/QuickTime, Ogg, ASF (WMA), native
// FLAC, DSF or Matroska/WebM file.
bool StartsOtherContainer(const std::uint8_t* bytes, std::size_t count);

}  // namespace Id3v2
