// Saving the item list into an MP4 file. The new ilst atom and the free
// atom behind it are built in memory first; the plan then puts them over
// the room of the old list (one write in place), or the file is rebuilt
// beside the original as a list of pieces (ranges of the old file, new
// headers and items, chunk-offset tables and the offsets of movie
// fragments moved by the shift) and renamed over it, so a failure at any point leaves the old file. Where the kernel
// shares blocks between the two files, the free atom behind the items
// grows by less than a block, so that the media moves by whole blocks and
// is shared instead of copied.
#include <algorithm>
#include <exception>

#include "Mp4Tags/Mp4Fragments.h"
#include "Mp4Tags/Mp4KeptItems.h"
#include "Mp4Tags/Mp4Layout.h"
#include "Mp4Tags/Mp4SavePlan.h"
#include "Mp4Tags/Mp4Tag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/ReadUpTo.h"
#include "Platform/SaveRoute.h"

namespace Mp4Tags {

namespace {

// A header of the given length (a container keeps the form it had).
std::vector<std::uint8_t> Header(const char* type, std::uint64_t size, std::uint32_t header_length = 8) {
    std::vector<std::uint8_t> out;
    if (header_length == 16) {
        Platform::PutBE32(out, 1);
        const TAtomID id = TextToAtomID(type);
        out.insert(out.end(), id.begin(), id.end());
        Platform::PutBE64(out, size);
    } else {
        PutAtomHeader(out, type, size);
    }
    return out;
}

// The handler atom item lists need: type "mdir", manufacturer "appl", an empty name.
std::vector<std::uint8_t> HandlerAtom() {
    std::vector<std::uint8_t> out = Header("hdlr", Mp4HandlerAtomSize);
    out.resize(out.size() + 8, 0);  // version, flags, pre-defined
    for (const char c : std::string_view("mdirappl")) out.push_back(static_cast<std::uint8_t>(c));
    out.resize(Mp4HandlerAtomSize, 0);  // reserved, empty name
    return out;
}

// A range of the old file [Start, End) that other pieces take the place of
// (Start == End: an insertion).
struct TEdit {
    std::uint64_t Start = 0;
    std::uint64_t End = 0;
    std::vector<Platform::TPiece> With;
};

// The pieces of a rebuilt file, put into a save plan (which owns the new
// headers): the old bytes between the edits, new container headers, the
// items, and the chunk-offset tables and fragment offsets moved by the shift.
class TRebuild {
public:
    TRebuild(const TMP4Layout& layout, const TMp4SavePlan& plan, Platform::TSavePlan& save,
             const std::vector<Platform::TPiece>& items, const std::vector<TChunkOffsetTable>& tables,
             const std::vector<TFragmentOffsets>& fragments)
        : layout_(layout), plan_(plan), save_(save) {
        EditContainers(items);
        if (plan_.Shift != 0) {
            for (const TChunkOffsetTable& table : tables) EditTable(table);
            for (const TFragmentOffsets& offsets : fragments) EditFragmentOffsets(offsets);
        }
        EditFreeBehindMoov();
        Assemble();
    }

    // Where the old bytes that move by the shift begin.
    static std::uint64_t RestStart(const TMP4Layout& layout, const TMp4SavePlan& plan) {
        return layout.Moov.End() +
               (plan.FreeBehindMoov == TMp4SavePlan::FreeAfterMoov::Drop ? layout.FreeAfterMoovSize : 0);
    }

private:
    Platform::TPiece New(std::vector<std::uint8_t> bytes) { return Platform::TPiece::New(save_.Own(std::move(bytes))); }
    static Platform::TPiece Old(std::uint64_t offset, std::uint64_t count) {
        return Platform::TPiece::Old(static_cast<std::int64_t>(offset), static_cast<std::int64_t>(count));
    }

    void Replace(std::uint64_t start, std::uint64_t end, std::vector<Platform::TPiece> with) {
        edits_.push_back(TEdit{start, end, std::move(with)});
    }

    void EditTable(const TChunkOffsetTable& table) {
        const std::uint64_t from = RestStart(layout_, plan_);
        const std::int64_t shift = plan_.Shift;
        Replace(
            table.EntriesStart, table.EntriesStart + table.EntriesSize(),
            {Platform::TPiece::Transformed(
                static_cast<std::int64_t>(table.EntriesStart), static_cast<std::int64_t>(table.EntriesSize()),
                [table, from, shift](Platform::TStream& old_file, std::int64_t, std::int64_t, Platform::TStream& out) {
                    WriteShiftedTable(old_file, out, table, from, shift);
                })});
    }

    void EditFragmentOffsets(const TFragmentOffsets& offsets) {
        const std::uint64_t from = RestStart(layout_, plan_);
        const std::int64_t shift = plan_.Shift;
        Replace(offsets.Start, offsets.Start + offsets.Size(),
                {Platform::TPiece::Transformed(static_cast<std::int64_t>(offsets.Start),
                                               static_cast<std::int64_t>(offsets.Size()),
                                               [offsets, from, shift](Platform::TStream& old_file, std::int64_t,
                                                                      std::int64_t, Platform::TStream& out) {
                                                   WriteShiftedOffsets(old_file, out, offsets, from, shift);
                                               })});
    }

    // A meta made anew: header, version and flags, handler.
    std::vector<std::uint8_t> WholeMetaHead() const {
        std::vector<std::uint8_t> head = Header("meta", plan_.NewMetaSize);
        head.resize(head.size() + 4, 0);
        const std::vector<std::uint8_t> handler = HandlerAtom();
        head.insert(head.end(), handler.begin(), handler.end());
        return head;
    }

    // The new head pieces followed by the items.
    static std::vector<Platform::TPiece> Then(Platform::TPiece head, const std::vector<Platform::TPiece>& items) {
        std::vector<Platform::TPiece> pieces{std::move(head)};
        pieces.insert(pieces.end(), items.begin(), items.end());
        return pieces;
    }

    // New headers for moov, udta and meta, the containers and handler that
    // are missing, and the items over the room of the old list (or behind
    // the last child of meta).
    void EditContainers(const std::vector<Platform::TPiece>& items) {
        const TAtomSpan& moov = layout_.Moov;
        Replace(moov.Start, moov.BodyStart(), {New(Header("moov", plan_.NewMoovSize, moov.HeaderLength))});
        if (!layout_.UdtaFound) {
            std::vector<std::uint8_t> head = Header("udta", plan_.NewUdtaSize);
            const std::vector<std::uint8_t> meta = WholeMetaHead();
            head.insert(head.end(), meta.begin(), meta.end());
            Replace(layout_.MoovChildrenEnd, layout_.MoovChildrenEnd, Then(New(std::move(head)), items));
            return;
        }
        const TAtomSpan& udta = layout_.Udta;
        Replace(udta.Start, udta.BodyStart(), {New(Header("udta", plan_.NewUdtaSize, udta.HeaderLength))});
        if (!layout_.MetaFound) {
            Replace(layout_.UdtaChildrenEnd, layout_.UdtaChildrenEnd, Then(New(WholeMetaHead()), items));
            return;
        }
        const TAtomSpan& meta = layout_.Meta;
        std::vector<std::uint8_t> meta_head = Header("meta", plan_.NewMetaSize, meta.HeaderLength);
        if (layout_.MetaPrefix == 0) meta_head.resize(meta_head.size() + 4, 0);  // the version and flags it lacked
        Replace(meta.Start, meta.BodyStart(), {New(std::move(meta_head))});
        const std::uint64_t children = meta.BodyStart() + layout_.MetaPrefix;
        if (plan_.AddHandler) Replace(children, children, {New(HandlerAtom())});
        if (layout_.RoomSize > 0) Replace(layout_.RoomStart, layout_.RoomStart + layout_.RoomSize, items);
        else Replace(layout_.MetaChildrenEnd, layout_.MetaChildrenEnd, items);
    }

    void EditFreeBehindMoov() {
        const TAtomSpan& moov = layout_.Moov;
        const std::uint64_t free_end = moov.End() + layout_.FreeAfterMoovSize;
        if (plan_.FreeBehindMoov == TMp4SavePlan::FreeAfterMoov::Drop) {
            Replace(moov.End(), free_end, {});
        } else if (plan_.FreeBehindMoov == TMp4SavePlan::FreeAfterMoov::Shrink) {
            // The free atom ends where it ended; its new header and the tail of its old bytes.
            const std::uint64_t body = plan_.NewFreeAfterMoovSize - 8;
            Replace(moov.End(), free_end,
                    {New(Header("free", plan_.NewFreeAfterMoovSize)), Old(free_end - body, body)});
        }
    }

    // The pieces in file order: the edits, and the old bytes between them.
    void Assemble() {
        std::stable_sort(edits_.begin(), edits_.end(),
                         [](const TEdit& a, const TEdit& b) { return a.Start < b.Start; });
        std::uint64_t position = 0;
        for (const TEdit& edit : edits_) {
            if (edit.Start < position) throw TMp4Error(Mp4ResultBadStructure, "overlapping atoms");
            if (edit.Start > position) save_.Pieces.push_back(Old(position, edit.Start - position));
            save_.Pieces.insert(save_.Pieces.end(), edit.With.begin(), edit.With.end());
            position = edit.End;
        }
        if (layout_.FileSize > position) save_.Pieces.push_back(Old(position, layout_.FileSize - position));
    }

    const TMP4Layout& layout_;
    const TMp4SavePlan& plan_;
    Platform::TSavePlan& save_;
    std::vector<TEdit> edits_;
};

TMp4PlanInput PlanInput(const TMP4Layout& layout, std::uint64_t item_list_size, std::uint64_t padding) {
    TMp4PlanInput in;
    in.MoovSize = layout.Moov.Size;
    in.MoovHeaderLength = layout.Moov.HeaderLength;
    in.UdtaFound = layout.UdtaFound;
    in.UdtaSize = layout.Udta.Size;
    in.UdtaHeaderLength = layout.Udta.HeaderLength;
    in.MetaFound = layout.MetaFound;
    in.MetaSize = layout.Meta.Size;
    in.MetaHeaderLength = layout.Meta.HeaderLength;
    in.HdlrFound = layout.HdlrFound;
    in.MetaWithoutVersion = layout.MetaFound && layout.MetaPrefix == 0;
    in.RoomSize = layout.RoomSize;
    in.FreeAfterMoovSize = layout.FreeAfterMoovSize;
    in.ItemListSize = item_list_size;
    in.Padding = padding;
    return in;
}

// How this library reports the failures of the save route and of the read
// before it. A file held elsewhere while it is read or when it must be
// rebuilt is in use (9); the in-place write that cannot open it reports 4.
constexpr Platform::TSaveFailureCodes kRouteFailureCodes{
    .CannotOpen = Mp4ResultCannotOpen,
    .InUse = Mp4ResultInUse,
    .InUseInPlace = Mp4ResultCannotOpen,
    .CannotCreateTemporary = Mp4ResultCannotCreateTemporary,
    .Changed = Mp4ResultFileChanged,
    .WriteFailed = Mp4ResultWriteFailed,
};

// What a save read of the file: its layout, the old items it keeps, the
// plan made from them, the chunk-offset tables and fragment offsets that
// move, and what the route checks before writing.
struct TMp4FileLook {
    TMP4Layout Layout;
    std::vector<std::uint8_t> Kept;
    TMp4PlanInput Input;
    TMp4SavePlan Plan;
    std::vector<TChunkOffsetTable> Tables;
    std::vector<TFragmentOffsets> Fragments;
    Platform::TFileSnapshot Snapshot;
};

TMp4FileLook LookAtFile(const std::string& path, const TMP4Tag& tag, std::uint64_t item_list_size,
                        std::uint64_t padding) {
    TMp4FileLook look;
    Platform::TFileStream file(path, Platform::FileOpenMode::Read);
    look.Layout = ScanLayout(file);
    if (look.Layout.IlstFound) look.Kept = KeptItems(file, look.Layout.Ilst, tag);
    look.Input = PlanInput(look.Layout, item_list_size + look.Kept.size(), padding);
    look.Plan = PlanMp4Save(look.Input);
    if (look.Plan.How == TMp4SavePlan::Route::Refuse) return look;
    if (look.Plan.Shift != 0) {
        look.Tables = FindChunkOffsetTables(file, look.Layout.Moov);
        if (look.Layout.Fragmented) look.Fragments = FindFragmentOffsets(file);
    }
    const auto moov_at = static_cast<std::int64_t>(look.Layout.Moov.Start);
    std::vector<std::uint8_t> moov_header(look.Layout.Moov.HeaderLength);
    file.SetPosition(moov_at);
    file.ReadBuffer(moov_header.data(), moov_header.size());
    look.Snapshot =
        Platform::TFileSnapshot(static_cast<std::int64_t>(look.Layout.FileSize), moov_at, std::move(moov_header));
    return look;
}

// The save plan for one padding: the items and a free atom over the room of
// the old list, or the pieces of a rebuilt file whose free atom may grow.
Platform::TSavePlan Mp4WritePlan(const TMp4FileLook& look, std::span<const std::uint8_t> items, std::int64_t extra) {
    const TMp4SavePlan plan = PlanMp4SaveWithPadding(look.Input, look.Plan, extra);
    Platform::TSavePlan save;
    save.Expected = look.Snapshot;
    const std::span<const std::uint8_t> free_header = save.Own(Header("free", plan.FreeBody + 8));
    const auto free_body = static_cast<std::int64_t>(plan.FreeBody);
    if (plan.How == TMp4SavePlan::Route::InPlace) {
        const auto room = static_cast<std::int64_t>(look.Layout.RoomStart);
        // The free atom's header first, then the items, then its zero
        // bytes: when the items grew, the header lands in the old free atom
        // and the old list stays whole until the items are written; from
        // then on the new list and free atom are whole.
        const std::int64_t free_at = room + static_cast<std::int64_t>(items.size());
        save.Patches = {{free_at, free_header, 0}, {room, items, 0}};
        if (free_body > 0)
            save.Patches.push_back({free_at + static_cast<std::int64_t>(free_header.size()), {}, free_body});
        return save;
    }
    save.How = Platform::TSavePlan::Shape::Pieces;
    const std::vector<Platform::TPiece> item_pieces{Platform::TPiece::New(items), Platform::TPiece::New(free_header),
                                                    Platform::TPiece::Zeros(free_body)};
    TRebuild(look.Layout, plan, save, item_pieces, look.Tables, look.Fragments);
    const bool offsets32 =
        std::any_of(look.Tables.begin(), look.Tables.end(), [](const TChunkOffsetTable& t) { return !t.Is64; }) ||
        std::any_of(look.Fragments.begin(), look.Fragments.end(), [](const TFragmentOffsets& f) { return !f.Is64; });
    save.Room = Mp4PaddingRoom(plan, look.Layout.FileSize - TRebuild::RestStart(look.Layout, plan),
                               offsets32 ? look.Layout.FileSize : 0);
    return save;
}

}  // namespace

int TMP4Tag::SaveToFile(const std::string& Path) {
    FileName = Path;
    try {
        const std::uint64_t item_list_size = CalculateTagSize();
        if (item_list_size == 0) return Mp4ResultNoItems;
        if (!Platform::FileExists(Path)) return Mp4ResultCannotOpen;
        TMp4FileLook look;
        try {
            look = LookAtFile(Path, *this, item_list_size, static_cast<std::uint64_t>(std::max(0, DefaultPadding)));
        } catch (const Platform::EFOpenError& error) {
            return kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
        } catch (const Platform::EReadFailed& error) {
            return kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
        }
        if (look.Plan.How == TMp4SavePlan::Route::Refuse) return look.Plan.RefuseCode;
        // The items are built once, the kept old ones in front of the new
        // (ffmpeg gives the encoder delay to the stream read last, and a
        // cover item makes a stream of its own); the free atom behind them
        // follows as its own header and zero bytes. The plan has refused a
        // list past 32 bits, so the list header has 8 bytes.
        std::vector<std::uint8_t> items = BuildItemList(look.Kept.size());
        items.insert(items.begin() + 8, look.Kept.begin(), look.Kept.end());
        std::vector<std::uint8_t> list_header;
        PutAtomHeader(list_header, "ilst", items.size());
        std::copy(list_header.begin(), list_header.end(), items.begin());
        return kRouteFailureCodes.Code(
            Platform::CarryOutSave(Path, [&](std::int64_t extra) { return Mp4WritePlan(look, items, extra); }));
    } catch (const TMp4Error& e) {
        return e.Code;
    } catch (...) {
        return Mp4ResultFailed;
    }
}

}  // namespace Mp4Tags
