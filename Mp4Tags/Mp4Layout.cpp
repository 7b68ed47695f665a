/*
 * Finds the atoms a save has to change by reading headers and skipping from one atom to the next,
 * and copies chunk-offset tables with their entries moved. ForEachAtom does all the walking and
 * checks sizes; the other functions pass it a visitor that records spans or descends. ScanLayout
 * narrows from the file to moov, udta and meta, each walk bounded by the span the one before it
 * found. FindChunkOffsetTables checks each table's count against its atom, and WriteShiftedTable
 * then relies on that count.
 */
#include "Mp4Tags/Mp4Layout.h"

#include <algorithm>
#include <array>

#include "Platform/Exceptions.h"
#include "Platform/Endian.h"
#include "Platform/WalkCursor.h"

namespace Mp4Tags {

namespace {

enum class Level { Top, Inside };

// Calls visit(span) for every atom in [begin, end) until it returns false.
// At the top level an atom of size 0 runs to the end of the file and a
// header cut short is refused; inside a container a size of 0 is refused,
// and fewer than 8 bytes at its end are filler (QuickTime ends some lists
// with a 4-byte zero) that ends the walk. Returns the end of the last atom
// visited (begin when there was none).
template <class Visit>
std::uint64_t ForEachAtom(Platform::TStream& file, std::uint64_t begin, std::uint64_t end, Level level, Visit visit) {
    Platform::TWalkCursor cursor(static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end));
    while (!cursor.AtEnd()) {
        if (cursor.Left() < 8) {
            if (level == Level::Top) throw TMp4Error(Mp4ResultBadStructure, "atom header cut short");
            break;
        }
        // The seek is repeated for each atom because a visitor may read from the same stream, as
        // the nested walks of FindChunkOffsetTables do, and leave its position anywhere.
        file.SetPosition(cursor.Position());
        const TAtomHeader header = ReadAtomHeader(file);
        std::uint64_t size = header.Size;
        if (size == 0) {
            if (level == Level::Inside) throw TMp4Error(Mp4ResultBadStructure, "atom of size 0 inside a container");
            size = static_cast<std::uint64_t>(cursor.Left());
        }
        // A size of at least the header's length also makes each round move forward, so the walk
        // cannot stand still on a tiny size. An atom with an 8-byte header and size 4 is refused
        // here.
        if (size < header.HeaderLength || !cursor.Fits(size))
            throw TMp4Error(Mp4ResultBadStructure, "atom size outside its parent");
        const TAtomSpan span{static_cast<std::uint64_t>(cursor.Position()), size, header.HeaderLength, header.Type};
        // Advancing before the visit makes the returned end include the atom at which the visitor
        // stopped.
        cursor.Advance(static_cast<std::int64_t>(size));
        if (!visit(span)) break;
    }
    return static_cast<std::uint64_t>(cursor.Position());
}

bool Is(const TAtomSpan& span, const char* type) { return AtomIDEquals(span.Type, type); }

// Where the chunk-offset tables lie: moov > trak > mdia > minf > stbl > stco / co64.
constexpr const char* kSampleTablePath[] = {"trak", "mdia", "minf", "stbl"};

bool IsFragmentAtom(const TAtomSpan& span) {
    return Is(span, "moof") || Is(span, "sidx") || Is(span, "mfra") || Is(span, "ssix");
}

// Fills in the meta part of the layout. ScanLayout calls it only after layout.Meta has been set.
// One walk keeps two tallies: the room that starts at ilst, and the latest run of free atoms for a
// meta without ilst.
void ScanMeta(Platform::TStream& file, TMP4Layout& layout) {
    const TAtomSpan& meta = layout.Meta;
    // The usual meta carries version and flags before its children; the
    // older form starts with a child at once (then "hdlr" stands at 4).
    std::array<std::uint8_t, 8> first{};
    // A body under 8 bytes leaves the buffer zero, so the prefix becomes 4 and the size check
    // below decides. A meta of 12 bytes with an 8-byte header passes as one without children.
    if (meta.Size >= meta.HeaderLength + 8) {
        file.SetPosition(static_cast<std::int64_t>(meta.BodyStart()));
        file.ReadBuffer(first.data(), first.size());
    }
    // In the usual form bytes 4 to 7 of the body are the first child's size; without version and
    // flags they are its type. Only a first child of type hdlr is taken as the older form.
    layout.MetaPrefix = AtomIDEquals({first[4], first[5], first[6], first[7]}, "hdlr") ? 0 : 4;
    if (meta.Size < meta.HeaderLength + layout.MetaPrefix)
        throw TMp4Error(Mp4ResultBadStructure, "meta atom shorter than its header");

    bool after_ilst = false;      // the walk is in the run of free atoms behind ilst
    std::uint64_t run_start = 0;  // the run of free atoms the walk is in (without ilst)
    std::uint64_t run_end = 0;
    std::uint64_t last_run_start = 0, last_run_end = 0;
    layout.MetaChildrenEnd =
        ForEachAtom(file, meta.BodyStart() + layout.MetaPrefix, meta.End(), Level::Inside, [&](const TAtomSpan& child) {
            const bool free = Is(child, "free");
            if (Is(child, "hdlr")) layout.HdlrFound = true;
            // The first ilst wins. A second one falls through to the last branch and ends the room
            // like any other child. With an ilst of 500 bytes at 1000 and free atoms of 200 and
            // 100 behind it, RoomStart is 1000 and RoomSize 800; a free atom behind a later child
            // adds nothing.
            if (Is(child, "ilst") && !layout.IlstFound) {
                layout.IlstFound = true;
                layout.Ilst = child;
                layout.RoomStart = child.Start;
                layout.RoomSize = child.Size;
                after_ilst = true;
            } else if (free && after_ilst) {
                layout.RoomSize += child.Size;
            } else {
                after_ilst = false;
            }
            if (free) {
                // A free atom that starts where the run ended extends it; otherwise a new run
                // begins. Free atoms at 2000 (100 bytes) and 2100 (50 bytes) form one run from
                // 2000 to 2150.
                if (run_end != child.Start || run_end == 0) run_start = child.Start;
                run_end = child.End();
                last_run_start = run_start;
                last_run_end = run_end;
            }
            return true;
        });
    // Without an ilst the last unbroken run of free atoms is the room. If there was none, both
    // ends are still 0 and RoomSize stays 0, which leads the save plan to a rebuild.
    if (!layout.IlstFound && last_run_end > last_run_start) {
        layout.RoomStart = last_run_start;
        layout.RoomSize = last_run_end - last_run_start;
    }
}

}  // namespace

// Each deeper walk needs the span recorded by the one above it, so the order is fixed. A level
// that is not found leaves its own fields and those below it at their defaults.
TMP4Layout ScanLayout(Platform::TStream& file) {
    TMP4Layout layout;
    layout.FileSize = static_cast<std::uint64_t>(file.Size());
    bool moov_found = false;
    bool previous_was_moov = false;
    ForEachAtom(file, 0, layout.FileSize, Level::Top, [&](const TAtomSpan& atom) {
        // Tested before the flag is reset, so only the atom directly behind moov counts. A second
        // free atom after that one is not added to the size.
        if (previous_was_moov && Is(atom, "free")) {
            layout.FreeAfterMoovSize = atom.Size;
            layout.FreeAfterMoovHeaderLength = atom.HeaderLength;
        }
        previous_was_moov = false;
        // The first moov is the one used; later ones are passed over, and a free atom behind them
        // is not recorded.
        if (Is(atom, "moov") && !moov_found) {
            moov_found = true;
            previous_was_moov = true;
            layout.Moov = atom;
        }
        if (IsFragmentAtom(atom)) layout.Fragmented = true;
        return true;
    });
    if (!moov_found) throw TMp4Error(Mp4ResultNotMp4, "no moov atom");

    layout.MoovChildrenEnd =
        ForEachAtom(file, layout.Moov.BodyStart(), layout.Moov.End(), Level::Inside, [&](const TAtomSpan& child) {
            // mvex announces fragments from inside moov, so a file can be marked here even when
            // the top level showed no fragment atom.
            if (Is(child, "mvex")) layout.Fragmented = true;
            if (Is(child, "udta") && !layout.UdtaFound) {
                layout.UdtaFound = true;
                layout.Udta = child;
            }
            return true;
        });
    if (!layout.UdtaFound) return layout;

    layout.UdtaChildrenEnd =
        ForEachAtom(file, layout.Udta.BodyStart(), layout.Udta.End(), Level::Inside, [&](const TAtomSpan& child) {
            if (Is(child, "meta") && !layout.MetaFound) {
                layout.MetaFound = true;
                layout.Meta = child;
            }
            return true;
        });
    if (layout.MetaFound) ScanMeta(file, layout);
    return layout;
}

void ForEachChildAtom(Platform::TStream& file, const TAtomSpan& parent,
                      const std::function<bool(const TAtomSpan&)>& visit) {
    ForEachAtom(file, parent.BodyStart(), parent.End(), Level::Inside, visit);
}

void ForEachTopLevelAtom(Platform::TStream& file, const std::function<bool(const TAtomSpan&)>& visit) {
    ForEachAtom(file, 0, static_cast<std::uint64_t>(file.Size()), Level::Top, visit);
}

std::int64_t FindMdatOffset(Platform::TStream& file) {
    std::int64_t found = -1;
    try {
        // The walk stops at the first mdat, so broken atoms behind it do not matter, while a
        // broken atom in front of it gives -1. Only TMp4Error is caught; read errors reach the
        // caller.
        ForEachAtom(file, 0, static_cast<std::uint64_t>(file.Size()), Level::Top, [&](const TAtomSpan& atom) {
            if (!Is(atom, "mdat")) return true;
            found = static_cast<std::int64_t>(atom.Start);
            return false;
        });
    } catch (const TMp4Error&) {
        // Top-level atoms that make no sense: no mdat to be found.
        return -1;
    }
    return found;
}

std::vector<TChunkOffsetTable> FindChunkOffsetTables(Platform::TStream& file, const TAtomSpan& moov) {
    std::vector<TChunkOffsetTable> tables;
    auto table_of = [&](const TAtomSpan& atom) {
        const bool is64 = Is(atom, "co64");
        const TMp4Result code = is64 ? Mp4ResultCo64Failed : Mp4ResultStcoFailed;
        // Guards the subtraction in the count check, which would wrap for an atom too short for
        // version, flags and count.
        if (atom.Size < atom.HeaderLength + 8) throw TMp4Error(code, "chunk-offset table cut short");
        std::array<std::uint8_t, 8> head{};
        file.SetPosition(static_cast<std::int64_t>(atom.BodyStart()));
        file.ReadBuffer(head.data(), head.size());
        TChunkOffsetTable table{atom.BodyStart() + 8, Platform::GetBE32(head.data() + 4), is64};
        // The match must be exact, so reading Count entries later stays inside the atom. An stco
        // with 3 entries and an 8-byte header has size 28, and 28 - 8 - 8 is the 12 bytes its
        // entries need.
        if (table.EntriesSize() != atom.Size - atom.HeaderLength - 8)
            throw TMp4Error(code, "chunk-offset count does not match its table");
        tables.push_back(table);
    };
    // A lambda cannot name itself, so it receives itself as self. depth counts the path names
    // already matched: 0 looks for trak among moov's children, and 4 means that parent is an stbl
    // whose tables are collected. Recursion is therefore bounded by the path, however deeply the
    // file nests.
    auto descend = [&](auto& self, const TAtomSpan& parent, std::size_t depth) -> void {
        ForEachAtom(file, parent.BodyStart(), parent.End(), Level::Inside, [&](const TAtomSpan& child) {
            if (depth == std::size(kSampleTablePath)) {
                if (Is(child, "stco") || Is(child, "co64")) table_of(child);
            } else if (Is(child, kSampleTablePath[depth])) {
                self(self, child, depth + 1);
            }
            return true;
        });
    };
    descend(descend, moov, 0);
    return tables;
}

void WriteShiftedTable(Platform::TStream& source, Platform::TStream& target, const TChunkOffsetTable& table,
                       std::uint64_t from, std::int64_t shift) {
    const std::size_t width = table.Is64 ? 8 : 4;
    constexpr std::size_t kEntriesPerBlock = 8192;
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> out;
    source.SetPosition(static_cast<std::int64_t>(table.EntriesStart));
    // Works in blocks so that a long table does not have to be held in memory whole. The source is
    // positioned once and then read on in sequence, so source and target must not share a
    // position.
    for (std::uint64_t done = 0; done < table.Count;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kEntriesPerBlock, table.Count - done));
        block.resize(n * width);
        source.ReadBuffer(block.data(), block.size());
        out.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = block.data() + i * width;
            const std::uint64_t value = table.Is64 ? Platform::GetBE64(p) : Platform::GetBE32(p);
            // A negative shift works through unsigned wraparound: adding -100 as a 64-bit value
            // gives value - 100. Entries in front of from point at data that stays put and are
            // copied unchanged.
            const std::uint64_t moved = value >= from ? value + static_cast<std::uint64_t>(shift) : value;
            if (table.Is64) {
                Platform::PutBE64(out, moved);
            } else {
                // A 32-bit entry that would fall below zero has wrapped to a huge value and is
                // refused here too. Blocks written before the throw remain in the target.
                if (moved > 0xFFFFFFFFull) throw TMp4Error(Mp4ResultStcoFailed, "chunk offset past 32 bits");
                Platform::PutBE32(out, static_cast<std::uint32_t>(moved));
            }
        }
        target.WriteBuffer(out.data(), out.size());
        done += n;
    }
}

}  // namespace Mp4Tags
