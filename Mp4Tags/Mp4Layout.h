// Where the parts of an MP4 file that a save touches lie: the top-level
// moov atom, its udta/meta/ilst chain with the free space that follows the
// item list, a free atom behind moov, and the chunk-offset tables of the
// sample tables. Every walk refuses broken structure (an atom smaller than
// its header or larger than what is left of its parent, a header cut short)
// by throwing TMp4Error, so it ends on any input and never trusts a size
// before it has checked it against the bytes that are there.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Mp4Tags/Mp4Atom.h"
#include "Mp4Tags/Mp4Tag.h"
#include "Platform/Stream.h"

namespace Mp4Tags {

// A refusal found while reading a file, with the result code it maps to.
class TMp4Error : public std::runtime_error {
public:
    TMp4Error(TMp4Result code, const char* what) : std::runtime_error(what), Code(code) {}
    TMp4Result Code;
};

// One atom of the file.
struct TAtomSpan {
    std::uint64_t Start = 0;
    std::uint64_t Size = 0;
    std::uint32_t HeaderLength = 8;
    TAtomID Type{};

    std::uint64_t End() const { return Start + Size; }
    std::uint64_t BodyStart() const { return Start + HeaderLength; }
};

struct TMP4Layout {
    std::uint64_t FileSize = 0;
    TAtomSpan Moov;  // Size 0: none
    // Where the last whole child of moov, udta and meta ends: a new child
    // goes there, in front of the filler some writers end a list with.
    std::uint64_t MoovChildrenEnd = 0;
    std::uint64_t UdtaChildrenEnd = 0;
    std::uint64_t MetaChildrenEnd = 0;
    bool UdtaFound = false;
    TAtomSpan Udta;
    bool MetaFound = false;
    TAtomSpan Meta;
    // Bytes between the meta header and its first child: 4 (version and
    // flags) in the usual form, 0 in the older form without them.
    std::uint32_t MetaPrefix = 4;
    bool HdlrFound = false;  // a handler atom inside meta
    bool IlstFound = false;
    TAtomSpan Ilst;
    // The room a new item list can take in place: the ilst atom and the free
    // atoms that directly follow it inside meta, or without ilst the free
    // atoms that end meta. RoomSize 0: no room.
    std::uint64_t RoomStart = 0;
    std::uint64_t RoomSize = 0;
    // A free atom that directly follows moov (FreeAfterMoovSize 0: none).
    std::uint64_t FreeAfterMoovSize = 0;
    std::uint32_t FreeAfterMoovHeaderLength = 8;
    // Movie fragments (moof, sidx, mfra, or mvex inside moov): a save that
    // moves the media moves their offsets too (Mp4Fragments.h).
    bool Fragmented = false;
};

// Walks the top level and the moov/udta/meta/ilst chain. Throws TMp4Error:
// Mp4ResultNotMp4 when there is no top-level moov, Mp4ResultBadStructure for
// broken atoms; I/O errors pass as the platform's exceptions.
TMP4Layout ScanLayout(Platform::TStream& file);

// Calls visit for every child of the container atom parent, in file order,
// until it returns false. Broken children are refused as in ScanLayout.
void ForEachChildAtom(Platform::TStream& file, const TAtomSpan& parent,
                      const std::function<bool(const TAtomSpan&)>& visit);

// Calls visit for every top-level atom, in file order, until it returns
// false (an atom of size 0 runs to the end of the file). Broken atoms are
// refused as in ScanLayout.
void ForEachTopLevelAtom(Platform::TStream& file, const std::function<bool(const TAtomSpan&)>& visit);

// Offset of the first top-level mdat atom, or -1 (also for broken structure).
std::int64_t FindMdatOffset(Platform::TStream& file);

// One stco (32-bit) or co64 (64-bit) table of a sample table.
struct TChunkOffsetTable {
    std::uint64_t EntriesStart = 0;  // first entry, behind version, flags and count
    std::uint32_t Count = 0;
    bool Is64 = false;

    std::uint64_t EntriesSize() const { return std::uint64_t{Count} * (Is64 ? 8 : 4); }
};

// The chunk-offset tables inside moov/trak/mdia/minf/stbl, in file order.
// A count that does not match its atom's size throws TMp4Error with
// Mp4ResultStcoFailed or Mp4ResultCo64Failed; broken atoms on the way
// Mp4ResultBadStructure.
std::vector<TChunkOffsetTable> FindChunkOffsetTables(Platform::TStream& file, const TAtomSpan& moov);

// Moves the entries of a table that point at or behind from by shift, read
// from source at the table's position and written at target's position.
// Throws TMp4Error (the table's code) when a 32-bit entry would overflow.
void WriteShiftedTable(Platform::TStream& source, Platform::TStream& target, const TChunkOffsetTable& table,
                       std::uint64_t from, std::int64_t shift);

}  // namespace Mp4Tags
