// Fuzz target for lumafetch's own cover readers: the dispatcher, and through
// it the reader of every format (APEv2, ID3v2 at the start and in WAV, RF64
// and AIFF chunks, native and Ogg FLAC, Opus and Vorbis, MP4, WMA) on any
// bytes. Every walk must end, no read may pass the bytes, and the picture
// found is never larger than the file it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/MemoryStream.h"
#include "lumafetch/CoverReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Platform::TMemoryStream file(std::vector<std::uint8_t>(data, data + size));
    const std::vector<std::uint8_t> picture = Lumafetch::ReadOwnCover(file);
    if (picture.size() > size) std::abort();
    return 0;
}
