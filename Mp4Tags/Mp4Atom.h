// Atom headers of the MP4 container: four-byte types, 32- and 64-bit sizes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Platform/Stream.h"

namespace Mp4Tags {

using TAtomID = std::array<std::uint8_t, 4>;

// Byte k is the low 8 bits of the text's character k (the text is UTF-8, so
// "\u00A9nam" gives A9 6E 61 6D); characters past the fourth are ignored and
// a shorter text is padded with zero bytes.
TAtomID TextToAtomID(std::string_view text);
// Whether the type is the one text names (TextToAtomID of the text).
bool AtomIDEquals(const TAtomID& id, std::string_view text);

// One atom header as it stands in a file.
struct TAtomHeader {
    std::uint64_t Size = 0;  // the whole atom, header included
    TAtomID Type{};
    std::uint32_t HeaderLength = 8;  // 16 when the 64-bit form was used

    bool Is(std::string_view text) const { return AtomIDEquals(Type, text); }
};

// Reads the header at the stream's position. Bytes that are not there read
// as zero, so at the end of a stream the size is 0; a read error raises.
TAtomHeader ReadAtomHeader(Platform::TStream& stream);

// The header length a writer uses for an atom of that size: the 64-bit form
// exactly when the size does not fit 32 bits.
constexpr std::uint32_t HeaderLengthFor(std::uint64_t size) { return size > 0xFFFFFFFFull ? 16 : 8; }
// Appends a header of that type and size in the form HeaderLengthFor picks.
void PutAtomHeader(std::vector<std::uint8_t>& out, const TAtomID& type, std::uint64_t size);
void PutAtomHeader(std::vector<std::uint8_t>& out, std::string_view type, std::uint64_t size);

}  // namespace Mp4Tags
