#include "Platform/SaveRoute.h"

#include <algorithm>
#include <optional>

#include "Platform/FileSystem.h"
#include "Platform/ReadUpTo.h"
#include "Platform/ReplacementFile.h"
#include "Platform/SaveJournal.h"
#include "Platform/SharedBlocks.h"
#include "Platform/SpaceReservation.h"
#include "Platform/TemporaryFiles.h"

namespace Platform {

namespace {

int FailureCode(const TSaveFailureCodes& codes, TSaveFailure failure) {
    switch (failure) {
    case TSaveFailure::None:
        return 0;
    case TSaveFailure::CannotOpen:
        return codes.CannotOpen;
    case TSaveFailure::InUse:
        return codes.InUse;
    case TSaveFailure::InUseInPlace:
        return codes.InUseInPlace;
    case TSaveFailure::CannotCreateTemporary:
        return codes.CannotCreateTemporary;
    case TSaveFailure::Changed:
        return codes.Changed;
    case TSaveFailure::WriteFailed:
        return codes.WriteFailed;
    }
    return codes.WriteFailed;
}

}  // namespace

int TSaveFailureCodes::Code(TSaveFailure failure) const {
    const int code = FailureCode(*this, failure);
    // A failure is never reported as success.
    return failure != TSaveFailure::None && code == 0 ? kUnmappedFailureCode : code;
}

TSaveFailure SaveFailureOf(const Exception& error, bool in_place) {
    if (dynamic_cast<const EFileInUse*>(&error)) return in_place ? TSaveFailure::InUseInPlace : TSaveFailure::InUse;
    if (dynamic_cast<const EFOpenError*>(&error)) return TSaveFailure::CannotOpen;
    if (dynamic_cast<const EFCreateError*>(&error)) return TSaveFailure::CannotCreateTemporary;
    if (dynamic_cast<const EFileChanged*>(&error)) return TSaveFailure::Changed;
    return TSaveFailure::WriteFailed;
}

void CheckSnapshot(const TFileSnapshot& expected, TFileStream& file) {
    if (expected.Size >= 0 && file.Size() != expected.Size) throw EFileChanged();
    for (const TShownBytes& shown : expected.Ranges) {
        std::vector<std::uint8_t> now(shown.Bytes.size());
        file.SetPosition(shown.Offset);
        if (ReadUpTo(file, now.data(), now.size()) != now.size() || now != shown.Bytes) throw EFileChanged();
    }
}

namespace {

void WriteZeros(TStream& out, std::int64_t count) {
    static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(zeros.size())));
        out.WriteBuffer(zeros.data(), n);
        count -= static_cast<std::int64_t>(n);
    }
}

void WritePatch(TStream& file, const TPatch& patch) {
    file.SetPosition(patch.Offset);
    file.WriteBuffer(patch.Bytes.data(), patch.Bytes.size());
    WriteZeros(file, patch.Zeros);
}

}  // namespace

void WritePieces(TStream& old, TStream& out, std::span<const TPiece> pieces) {
    for (const TPiece& piece : pieces) {
        const std::int64_t count = piece.Count == TPiece::kToEnd ? old.Size() - piece.Offset : piece.Count;
        switch (piece.What) {
        case TPiece::Kind::New:
            out.WriteBuffer(piece.Bytes.data(), piece.Bytes.size());
            break;
        case TPiece::Kind::Zeros:
            WriteZeros(out, piece.Count);
            break;
        case TPiece::Kind::Old:
            old.SetPosition(piece.Offset);
            out.CopyFrom(old, count);
            break;
        case TPiece::Kind::Transformed:
            old.SetPosition(piece.Offset);
            piece.Transform(old, piece.Offset, count, out);
            break;
        }
    }
}

namespace {

// Where the kernel shares blocks of block bytes, a pieces plan whose old
// bytes move by other than whole blocks is made again with the padding of
// PaddingForSharedBlocks, when the plan function can make that plan.
std::optional<TSavePlan> PlanOnSharedBlocks(const TSavePlan& plan, std::int64_t block, const TPlanFunction& plan_for) {
    const std::int64_t extra = PaddingForSharedBlocks(plan.Room, block);
    if (extra == 0) return std::nullopt;
    TSavePlan grown = plan_for(extra);
    if (grown.How != TSavePlan::Shape::Pieces || grown.Room.Shift % block != 0) return std::nullopt;
    return grown;
}

// The journal is written before any byte of the file changes and removed
// once the file is flushed. A failure while the file is still the old one
// (no room for its growth; a write behind the old end failed and was cut
// off again) removes it too; any later one leaves it, so that the next run
// completes the save.
void CarryOutPatches(const std::string& path, const TSavePlan& plan) {
    TFileStream file(path, FileOpenMode::ReadWrite);
    const std::string resolved = ResolvedPath(path);
    RecoverInterruptedSaves(resolved, file);
    CheckSnapshot(plan.Expected, file);
    const std::int64_t old_size = file.Size();
    TSaveJournal journal = TSaveJournal::Open(resolved, plan, old_size);
    bool untouched = true;
    try {
        // A full disk then stops the save here, before the file changes.
        ReserveSpace(file, old_size, PlanEnd(plan, old_size) - old_size);
        untouched = false;
        WritePatches(
            file, plan, [&file] { file.Flush(); }, &untouched);
        file.Flush();
    } catch (const Exception&) {
        // The cut-back goes to the disk before the journal goes; where it
        // cannot, the journal stays and the next run completes the save.
        if (untouched) {
            try {
                file.Flush();
                journal.Remove();
            } catch (const Exception&) {
            }
        }
        throw;
    }
    journal.Remove();
}

void CarryOutPieces(const std::string& path, TSavePlan plan, const TPlanFunction& plan_for) {
    // The exclusive open is the check that nobody else holds the file; it is
    // kept for the whole rewrite, so no other save of ours can start on it
    // (on Windows up to the moment before the new file is moved over it).
    TFileStream old(path, FileOpenMode::Exclusive);
    RecoverInterruptedSaves(ResolvedPath(path), old);
    CheckSnapshot(plan.Expected, old);
    TReplacementFile replacement(path);
    const std::int64_t block = SharedBlockSize(old.Handle(), replacement.Stream().Handle());
    if (std::optional<TSavePlan> grown = PlanOnSharedBlocks(plan, block, plan_for)) plan = std::move(*grown);
    WritePieces(old, replacement.Stream(), plan.Pieces);
    replacement.Commit(&old);
}

}  // namespace

void WritePatches(TStream& file, const TSavePlan& plan, const std::function<void()>& settle, bool* untouched) {
    // Until a write reaches a byte that the stream held before (the append
    // and, where the plan grows the file, patches behind the old end come
    // first), nothing old has changed: a crash leaves the old file with bytes
    // behind its end, and a failure cuts them off.
    const std::int64_t old_size = file.Size();
    bool old_bytes_change = plan.Append && plan.Append->Offset < old_size;
    try {
        if (plan.Append) {
            WritePatch(file, *plan.Append);
            settle();
        }
        for (const TPatch& patch : plan.Patches) {
            old_bytes_change = old_bytes_change || patch.Offset < old_size;
            WritePatch(file, patch);
        }
        old_bytes_change = true;
        if (plan.CutAt >= 0) file.SetSize(plan.CutAt);
    } catch (...) {
        if (!old_bytes_change) {
            try {
                file.SetSize(old_size);
                if (untouched) *untouched = true;
            } catch (const Exception&) {
                // The cut back failed too: the first failure is the one reported.
            }
        }
        throw;
    }
}

TSaveFailure CarryOutSave(const std::string& path, const TPlanFunction& plan_for) {
    bool in_place = false;
    try {
        TSavePlan plan = plan_for(0);
        in_place = plan.How == TSavePlan::Shape::Patches;
        if (in_place) CarryOutPatches(path, plan);
        else CarryOutPieces(path, std::move(plan), plan_for);
        return TSaveFailure::None;
    } catch (const Exception& error) {
        return SaveFailureOf(error, in_place);
    }
}

}  // namespace Platform
