// The offsets of a fragmented file that point into it from outside the
// sample tables of moov: the base data offset of a track fragment header
// (moof/traf/tfhd, where its flags say it has one), the moof offsets of the
// random-access tables (mfra/tfra), and the first offset of a segment index
// (sidx), which counts from the end of the index. When moov grows or
// shrinks, every such offset that points at or behind the bytes that move
// moves with them, so the fragments still decode and seek. Offsets that
// count from the start of their own moof (the default, or tfhd's
// default-base-is-moof flag) move with the fragment and need nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "Mp4Tags/Mp4Layout.h"
#include "Platform/Stream.h"

namespace Mp4Tags {

// A run of Count entries of EntrySize bytes from Start, each holding one
// offset of 32 or 64 bits FieldAt bytes into the entry, counted from Base
// (0: from the start of the file).
struct TFragmentOffsets {
    std::uint64_t Start = 0;
    std::uint32_t Count = 0;
    std::uint32_t EntrySize = 0;
    std::uint32_t FieldAt = 0;
    bool Is64 = false;
    std::uint64_t Base = 0;

    std::uint64_t Size() const { return std::uint64_t{Count} * EntrySize; }
};

// The offsets of the top-level moof, mfra and sidx atoms, in file order.
// Broken atoms throw TMp4Error with Mp4ResultBadStructure; a table of a
// version this library does not know, or cut short, Mp4ResultFragmented.
std::vector<TFragmentOffsets> FindFragmentOffsets(Platform::TStream& file);

// Copies the entries from source to target with every offset whose target
// lies at or behind from moved by shift (an offset counted from a base that
// moves too keeps its value). Throws TMp4Error with Mp4ResultFragmented when
// a 32-bit offset would overflow.
void WriteShiftedOffsets(Platform::TStream& source, Platform::TStream& target, const TFragmentOffsets& offsets,
                         std::uint64_t from, std::int64_t shift);

}  // namespace Mp4Tags
