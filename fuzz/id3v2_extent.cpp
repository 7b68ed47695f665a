// Fuzz target for the ID3v2 tag-size reader, through both of its users: at
// the start of the input and at a position taken from its first byte. The
// size is 0 or a header's claim (10 to 2^28 + 19 bytes), the stream is put
// back where it was, and a leading tag is skipped only when it fits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FlacTags/SkipId3v2.h"
#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Size.h"
#include "Platform/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Platform::TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    const std::int64_t positions[] = {0, size > 0 ? data[0] : 0};
    for (const std::int64_t position : positions) {
        const std::uint64_t extent = Id3v2::ReadID3v2Extent(stream, position);
        if (extent != 0 && (extent < 10 || extent > Id3v2::kLargestSyncsafe + 20)) std::abort();
        if (extent != 0 && static_cast<std::int64_t>(size) - position < 10) std::abort();
        if (stream.Position() != position) std::abort();
        if (Id3v2::ReadId3v2TagSize(stream, position) != extent) std::abort();
    }
    const std::uint64_t at_start = Id3v2::ReadId3v2TagSize(stream, 0);
    const std::int64_t skipped = FlacTags::SkipID3v2(stream);
    if (skipped != (at_start <= size ? static_cast<std::int64_t>(at_start) : 0)) std::abort();
    return 0;
}
