// One FLAC metadata block held in memory.
#pragma once

#include <array>
#include <cstdint>

#include "Platform/MemoryStream.h"

namespace FlacTags {

// Its header as read (type and length; the writer sets the length and the
// last-block flag anew) and its body.
struct TMetaData {
    std::array<std::uint8_t, 4> Header{};
    Platform::TMemoryStream Data;
    std::int32_t BlockType = 0;
};

}  // namespace FlacTags
