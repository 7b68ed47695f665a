// Saving the item list into an MP4 file. The new ilst atom and the free
// atom behind it are built in memory first; the plan then puts them over
// the room of the old list (one write in place), or the file is rebuilt
// beside the original as a list of pieces (ranges of the old file, new
// headers and items, chunk-offset tables moved by the shift) and renamed
// over it, so a failure at any point leaves the old file. Where the kernel
// shares blocks between the two files, the free atom behind the items
// grows by less than a block, so that the media moves by whole blocks and
// is shared instead of copied.
#include <algorithm>
#include <deque>
#include <exception>

#include "Mp4Tags/Mp4Layout.h"
#include "Mp4Tags/Mp4SavePlan.h"
#include "Mp4Tags/Mp4Tag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/ReadUpTo.h"
#include "Platform/SaveRoute.h"
#include "Platform/SharedBlocks.h"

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

// One piece of a rebuilt file.
struct TPiece {
    enum class Kind { Old, New, Table };
    Kind What = Kind::Old;
    std::uint64_t Offset = 0;
    std::uint64_t Count = 0;
    const std::vector<std::uint8_t>* Bytes = nullptr;
    TChunkOffsetTable Table;
};

// A range of the old file [Start, End) that other pieces take the place of
// (Start == End: an insertion).
struct TEdit {
    std::uint64_t Start = 0;
    std::uint64_t End = 0;
    std::vector<TPiece> With;
};

class TRebuild {
public:
    TRebuild(const TMP4Layout& layout, const TMp4SavePlan& plan, const std::vector<std::uint8_t>& items,
             const std::vector<TChunkOffsetTable>& tables)
        : layout_(layout), plan_(plan) {
        Build(items, tables);
    }

    // Where the old bytes that move by the shift begin.
    static std::uint64_t RestStart(const TMP4Layout& layout, const TMp4SavePlan& plan) {
        return layout.Moov.End() +
               (plan.FreeBehindMoov == TMp4SavePlan::FreeAfterMoov::Drop ? layout.FreeAfterMoovSize : 0);
    }

    std::uint64_t ExpectedSize() const {
        std::uint64_t size = layout_.FileSize - layout_.Moov.Size + plan_.NewMoovSize;
        if (plan_.FreeBehindMoov == TMp4SavePlan::FreeAfterMoov::Shrink)
            size = size - layout_.FreeAfterMoovSize + plan_.NewFreeAfterMoovSize;
        if (plan_.FreeBehindMoov == TMp4SavePlan::FreeAfterMoov::Drop) size -= layout_.FreeAfterMoovSize;
        return size;
    }

    void Write(Platform::TFileStream& old_file, Platform::TFileStream& out) const {
        for (const TPiece& piece : pieces_) {
            switch (piece.What) {
            case TPiece::Kind::Old:
                old_file.SetPosition(static_cast<std::int64_t>(piece.Offset));
                out.CopyFrom(old_file, static_cast<std::int64_t>(piece.Count));
                break;
            case TPiece::Kind::New:
                out.WriteBuffer(piece.Bytes->data(), piece.Bytes->size());
                break;
            case TPiece::Kind::Table:
                WriteShiftedTable(old_file, out, piece.Table, RestStart(layout_, plan_), plan_.Shift);
                break;
            }
        }
        if (static_cast<std::uint64_t>(out.Size()) != ExpectedSize())
            throw TMp4Error(Mp4ResultFailed, "rebuilt file has an unexpected size");
    }

private:
    TPiece New(std::vector<std::uint8_t> bytes) {
        owned_.push_back(std::move(bytes));
        return TPiece{TPiece::Kind::New, 0, 0, &owned_.back(), {}};
    }
    static TPiece Old(std::uint64_t offset, std::uint64_t count) {
        return TPiece{TPiece::Kind::Old, offset, count, nullptr, {}};
    }

    void Replace(std::uint64_t start, std::uint64_t end, std::vector<TPiece> with) {
        edits_.push_back(TEdit{start, end, std::move(with)});
    }

    void Build(const std::vector<std::uint8_t>& items, const std::vector<TChunkOffsetTable>& tables) {
        EditContainers(items);
        if (plan_.Shift != 0)
            for (const TChunkOffsetTable& table : tables)
                Replace(table.EntriesStart, table.EntriesStart + table.EntriesSize(),
                        {TPiece{TPiece::Kind::Table, 0, 0, nullptr, table}});
        EditFreeBehindMoov();
        Assemble();
    }

    // New headers for moov, udta and meta, the containers and handler that
    // are missing, and the items over the room of the old list (or behind
    // the last child of meta).
    void EditContainers(const std::vector<std::uint8_t>& items) {
        const TPiece items_piece{TPiece::Kind::New, 0, 0, &items, {}};
        // A meta made anew: header, version and flags, handler, items.
        auto whole_meta = [&] {
            std::vector<std::uint8_t> head = Header("meta", plan_.NewMetaSize);
            head.resize(head.size() + 4, 0);
            const std::vector<std::uint8_t> handler = HandlerAtom();
            head.insert(head.end(), handler.begin(), handler.end());
            return head;
        };
        const TAtomSpan& moov = layout_.Moov;
        Replace(moov.Start, moov.BodyStart(), {New(Header("moov", plan_.NewMoovSize, moov.HeaderLength))});
        if (!layout_.UdtaFound) {
            std::vector<std::uint8_t> head = Header("udta", plan_.NewUdtaSize);
            const std::vector<std::uint8_t> meta = whole_meta();
            head.insert(head.end(), meta.begin(), meta.end());
            Replace(layout_.MoovChildrenEnd, layout_.MoovChildrenEnd, {New(std::move(head)), items_piece});
        } else {
            const TAtomSpan& udta = layout_.Udta;
            Replace(udta.Start, udta.BodyStart(), {New(Header("udta", plan_.NewUdtaSize, udta.HeaderLength))});
            if (!layout_.MetaFound) {
                Replace(layout_.UdtaChildrenEnd, layout_.UdtaChildrenEnd, {New(whole_meta()), items_piece});
            } else {
                const TAtomSpan& meta = layout_.Meta;
                Replace(meta.Start, meta.BodyStart(), {New(Header("meta", plan_.NewMetaSize, meta.HeaderLength))});
                const std::uint64_t children = meta.BodyStart() + layout_.MetaPrefix;
                if (plan_.AddHandler) Replace(children, children, {New(HandlerAtom())});
                if (layout_.RoomSize > 0)
                    Replace(layout_.RoomStart, layout_.RoomStart + layout_.RoomSize, {items_piece});
                else Replace(layout_.MetaChildrenEnd, layout_.MetaChildrenEnd, {items_piece});
            }
        }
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
            if (edit.Start > position) pieces_.push_back(Old(position, edit.Start - position));
            pieces_.insert(pieces_.end(), edit.With.begin(), edit.With.end());
            position = edit.End;
        }
        if (layout_.FileSize > position) pieces_.push_back(Old(position, layout_.FileSize - position));
    }

    const TMP4Layout& layout_;
    const TMp4SavePlan& plan_;
    std::deque<std::vector<std::uint8_t>> owned_;
    std::vector<TEdit> edits_;
    std::vector<TPiece> pieces_;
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
    in.RoomSize = layout.RoomSize;
    in.FreeAfterMoovSize = layout.FreeAfterMoovSize;
    in.Fragmented = layout.Fragmented;
    in.ItemListSize = item_list_size;
    in.Padding = padding;
    return in;
}

// The result code of a route that threw: the one place where the platform's
// failures become this library's codes.
int RouteFailureCode(std::exception_ptr failure, bool in_place) {
    try {
        std::rethrow_exception(failure);
    } catch (const TMp4Error& e) {
        return e.Code;
    } catch (const Platform::EFileInUse&) {
        return in_place ? Mp4ResultCannotOpen : Mp4ResultInUse;
    } catch (const Platform::EFOpenError&) {
        return Mp4ResultCannotOpen;
    } catch (const Platform::EFCreateError&) {
        return Mp4ResultWriteFailed;
    } catch (const Platform::EFileChanged&) {
        return Mp4ResultFileChanged;
    } catch (const Platform::EWriteError&) {
        return Mp4ResultWriteFailed;
    } catch (const Platform::EStreamError&) {
        return Mp4ResultWriteFailed;
    } catch (...) {
        return Mp4ResultFailed;
    }
}

}  // namespace

int TMP4Tag::SaveToFile(const std::string& Path) {
    FileName = Path;
    bool in_place = true;
    try {
        const std::uint64_t item_list_size = CalculateTagSize();
        if (item_list_size == 0) return Mp4ResultNoItems;
        if (!Platform::FileExists(Path)) return Mp4ResultCannotOpen;

        TMP4Layout layout;
        TMp4PlanInput input;
        TMp4SavePlan plan;
        std::vector<TChunkOffsetTable> tables;
        Platform::TFileSnapshot as_read;
        {
            Platform::TFileStream file(Path, Platform::FileOpenMode::Read);
            layout = ScanLayout(file);
            input = PlanInput(layout, item_list_size, static_cast<std::uint64_t>(std::max(0, DefaultPadding)));
            plan = PlanMp4Save(input);
            if (plan.How == TMp4SavePlan::Route::Refuse) return plan.RefuseCode;
            if (plan.Shift != 0) tables = FindChunkOffsetTables(file, layout.Moov);
            as_read.Size = static_cast<std::int64_t>(layout.FileSize);
            as_read.Offset = static_cast<std::int64_t>(layout.Moov.Start);
            as_read.Bytes.resize(layout.Moov.HeaderLength);
            file.SetPosition(as_read.Offset);
            file.ReadBuffer(as_read.Bytes.data(), as_read.Bytes.size());
        }

        // The items and the free atom behind them, zero-filled.
        auto items_with_free = [&](std::uint64_t free_body) {
            std::vector<std::uint8_t> items = BuildItemList(static_cast<std::size_t>(free_body + 16));
            const std::vector<std::uint8_t> free_header = Header("free", free_body + 8);
            items.insert(items.end(), free_header.begin(), free_header.end());
            items.resize(items.size() + static_cast<std::size_t>(free_body), 0);
            return items;
        };
        const std::vector<std::uint8_t> items = items_with_free(plan.FreeBody);

        in_place = plan.How == TMp4SavePlan::Route::InPlace;
        if (in_place) {
            Platform::WriteInPlace(Path, as_read, static_cast<std::int64_t>(layout.RoomStart), items);
        } else {
            const TRebuild rebuild(layout, plan, items, tables);
            Platform::RewriteFileWith(Path, as_read, [&](Platform::TFileStream& old_file, Platform::TFileStream& out) {
                // Where the kernel shares blocks, media that moves is moved
                // by whole blocks, so that it is shared instead of copied.
                if (plan.Shift != 0) {
                    const bool offsets32 = std::any_of(tables.begin(), tables.end(),
                                                       [](const TChunkOffsetTable& t) { return !t.Is64; });
                    const TMp4SavePlan on_blocks =
                        PlanMp4SaveOnBlocks(input, plan, Platform::SharedBlockSize(old_file, out),
                                            layout.FileSize - TRebuild::RestStart(layout, plan),
                                            offsets32 ? layout.FileSize : 0);
                    if (on_blocks.FreeBody != plan.FreeBody) {
                        const std::vector<std::uint8_t> grown_items = items_with_free(on_blocks.FreeBody);
                        TRebuild(layout, on_blocks, grown_items, tables).Write(old_file, out);
                        return;
                    }
                }
                rebuild.Write(old_file, out);
            });
        }
        return Mp4ResultOk;
    } catch (...) {
        return RouteFailureCode(std::current_exception(), in_place);
    }
}

}  // namespace Mp4Tags
