/*
 * Finds the file offsets stored in top-level sidx, moof and mfra atoms and rewrites them for bytes
 * that move. FindFragmentOffsets only reads: it reduces each source to a TFragmentOffsets run, and
 * throws for a table it cannot describe. WriteShiftedOffsets then needs a single loop for all of
 * them, whatever atom a run came from. The runs hold positions in the source, so they are valid
 * only while its layout stays as it was when they were found.
 */
#include "Mp4Tags/Mp4Fragments.h"

#include <algorithm>
#include <array>

#include "Platform/Endian.h"

namespace Mp4Tags {

namespace {

// tfhd: the base data offset follows version, flags and track ID when flag 1 is set.
constexpr std::uint32_t kBaseDataOffsetPresent = 0x000001;

// The first bytes of an atom's body (fewer when the body is shorter; the rest zero).
template <std::size_t N>
std::array<std::uint8_t, N> BodyHead(Platform::TStream& file, const TAtomSpan& atom) {
    std::array<std::uint8_t, N> head{};
    // The subtraction is unsigned, so the atom must be at least as long as its header; otherwise
    // the body length would wrap to a huge value.
    const std::uint64_t body = atom.Size - atom.HeaderLength;
    file.SetPosition(static_cast<std::int64_t>(atom.BodyStart()));
    file.ReadBuffer(head.data(), static_cast<std::size_t>(std::min<std::uint64_t>(N, body)));
    return head;
}

std::uint64_t BodySize(const TAtomSpan& atom) { return atom.Size - atom.HeaderLength; }

[[noreturn]] void Unmovable(const char* what) { throw TMp4Error(Mp4ResultFragmented, what); }

// Describes a lone offset as a run of one entry that consists of nothing but the offset, so it
// goes through the same rewriting loop as a table.
TFragmentOffsets Single(std::uint64_t at, bool is64, std::uint64_t base = 0) {
    return TFragmentOffsets{at, 1, is64 ? 8u : 4u, 0, is64, base};
}

void TrackFragmentHeader(Platform::TStream& file, const TAtomSpan& tfhd, std::vector<TFragmentOffsets>& out) {
    const auto head = BodyHead<4>(file, tfhd);
    const std::uint32_t flags = Platform::GetBE32(head.data()) & 0xFFFFFF;
    if (!(flags & kBaseDataOffsetPresent)) return;
    // Version and flags, track ID and the 64-bit offset take 4 + 4 + 8 = 16 bytes, which puts the
    // offset 8 bytes into the body.
    if (BodySize(tfhd) < 16) Unmovable("track fragment header cut short");
    out.push_back(Single(tfhd.BodyStart() + 8, true));
}

// tfra: version, flags, track ID, the field lengths, the count, then per
// entry a time and a moof offset (64-bit each in version 1, 32-bit in
// version 0) and three numbers of 1 to 4 bytes.
void RandomAccessTable(Platform::TStream& file, const TAtomSpan& tfra, std::vector<TFragmentOffsets>& out) {
    if (BodySize(tfra) < 16) Unmovable("random-access table cut short");
    const auto head = BodyHead<16>(file, tfra);
    const std::uint8_t version = head[0];
    if (version > 1) Unmovable("random-access table of an unknown version");
    const std::uint32_t lengths = Platform::GetBE32(head.data() + 8);
    // Each 2-bit field stores a length minus one, hence the + 3. With all three fields zero the
    // numbers take 3 bytes, so an entry is 11 bytes in version 0 and 19 in version 1.
    const std::uint32_t numbers = ((lengths >> 4) & 3) + ((lengths >> 2) & 3) + (lengths & 3) + 3;
    TFragmentOffsets table;
    table.Start = tfra.BodyStart() + 16;
    table.Count = Platform::GetBE32(head.data() + 12);
    table.Is64 = version == 1;
    table.FieldAt = table.Is64 ? 8 : 4;
    table.EntrySize = 2 * table.FieldAt + numbers;
    // Count comes from the file, so the run is held against the real body before use. The product
    // is 64-bit and cannot overflow, and the body was found to be at least 16 bytes, so the right
    // side cannot wrap.
    if (table.Size() > BodySize(tfra) - 16) Unmovable("random-access entries past their table");
    out.push_back(table);
}

// sidx: version, flags, reference ID, timescale, then the earliest
// presentation time and the first offset (32-bit each in version 0, 64-bit
// in version 1); the first offset counts from the end of the index.
void SegmentIndex(Platform::TStream& file, const TAtomSpan& sidx, std::vector<TFragmentOffsets>& out) {
    const std::uint8_t version = BodyHead<1>(file, sidx)[0];
    if (version > 1) Unmovable("segment index of an unknown version");
    // Twelve bytes of fixed fields plus the presentation time, 4 or 8 bytes long, come before the
    // first offset.
    const std::uint64_t at = version == 1 ? 20 : 16;
    if (BodySize(sidx) < at + (version == 1 ? 8 : 4)) Unmovable("segment index cut short");
    out.push_back(Single(sidx.BodyStart() + at, version == 1, sidx.End()));
}

}  // namespace

std::vector<TFragmentOffsets> FindFragmentOffsets(Platform::TStream& file) {
    std::vector<TFragmentOffsets> out;
    ForEachTopLevelAtom(file, [&](const TAtomSpan& atom) {
        if (AtomIDEquals(atom.Type, "sidx")) {
            SegmentIndex(file, atom, out);
        } else if (AtomIDEquals(atom.Type, "moof")) {
            ForEachChildAtom(file, atom, [&](const TAtomSpan& traf) {
                if (!AtomIDEquals(traf.Type, "traf")) return true;
                ForEachChildAtom(file, traf, [&](const TAtomSpan& child) {
                    if (!AtomIDEquals(child.Type, "tfhd")) return true;
                    TrackFragmentHeader(file, child, out);
                    return false;
                });
                return true;
            });
        } else if (AtomIDEquals(atom.Type, "mfra")) {
            ForEachChildAtom(file, atom, [&](const TAtomSpan& child) {
                if (AtomIDEquals(child.Type, "tfra")) RandomAccessTable(file, child, out);
                return true;
            });
        }
        return true;
    });
    return out;
}

void WriteShiftedOffsets(Platform::TStream& source, Platform::TStream& target, const TFragmentOffsets& offsets,
                         std::uint64_t from, std::int64_t shift) {
    // A negative shift works through unsigned wraparound: with from 1000 and shift -200, 1500
    // becomes 1300, while 999 stays.
    auto moved = [&](std::uint64_t at) { return at >= from ? at + static_cast<std::uint64_t>(shift) : at; };
    const std::uint64_t new_base = moved(offsets.Base);
    constexpr std::size_t kEntriesPerBlock = 8192;
    std::vector<std::uint8_t> block;
    // The source is positioned only once and then read block after block, so the target must not
    // share its position. The target is written from wherever it stands.
    source.SetPosition(static_cast<std::int64_t>(offsets.Start));
    for (std::uint64_t done = 0; done < offsets.Count;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kEntriesPerBlock, offsets.Count - done));
        // Whole entries are read, so an offset is never split across two blocks, and memory use
        // stays bounded however large Count is.
        block.resize(n * offsets.EntrySize);
        source.ReadBuffer(block.data(), block.size());
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t* p = block.data() + i * offsets.EntrySize + offsets.FieldAt;
            const std::uint64_t value = offsets.Is64 ? Platform::GetBE64(p) : Platform::GetBE32(p);
            // Both ends are moved and the distance taken again. With base 500, value 100 and shift
            // 50, from 400 moves both ends and leaves 100, while from 550 moves only the target
            // and gives 150.
            const std::uint64_t shifted = moved(offsets.Base + value) - new_base;
            std::vector<std::uint8_t> bytes;
            if (offsets.Is64) {
                Platform::PutBE64(bytes, shifted);
            } else {
                // Earlier blocks are already in the target when this throws, so it then holds only
                // part of the run.
                if (shifted > 0xFFFFFFFFull) Unmovable("fragment offset past 32 bits");
                Platform::PutBE32(bytes, static_cast<std::uint32_t>(shifted));
            }
            std::copy(bytes.begin(), bytes.end(), p);
        }
        // The block goes out with only the offset fields replaced; times and the other entry
        // numbers are copied as read.
        target.WriteBuffer(block.data(), block.size());
        done += n;
    }
}

}  // namespace Mp4Tags
