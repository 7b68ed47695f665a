// The one door through which a tag library changes an audio file. The
// library reads the file, makes its new bytes in memory and hands over a plan
// function (SavePlan.h); CarryOutSave then
//
// 1. asks it for the plan (no extra padding) and opens the file: for
//    patches to read and write (others may read), for pieces exclusively;
// 2. completes the journals of interrupted saves of the file and removes
//    the leftovers of killed rewrites beside it (SaveJournal.h);
// 3. checks that the file still shows the plan's snapshot;
// 4. patches: writes and flushes the journal of the plan beside the file
//    (none where the folder refuses new files), reserves the room the file
//    grows by (SpaceReservation.h), writes the append and flushes it,
//    writes the patches in the plan's order, cuts the file (a failure before
//    an old byte changes cuts the growth off again), flushes it, removes
//    the journal;
//    pieces: creates a temporary file of ours beside the file
//    (TemporaryFiles.h, which also removes leftovers), asks the kernel once
//    whether it shares blocks between the two files, and where it does and
//    the plan's Room allows, asks the plan function again with the padding
//    that makes the moved bytes land on whole blocks (SharedBlocks.h); then
//    copies and transforms the pieces, flushes, keeps the owner, group and
//    permission bits, renames the new file over the old one and flushes the
//    folder (ReplacementFile.h; on Windows: keeps the file attributes,
//    closes the old file and moves the new one over it, written through);
// 5. reports how it ended as one failure kind.
//
// Durability: a save is reported done only once its bytes and, for a
// rewrite, the rename are on the disk. A failure is reported as WriteFailed;
// a rewrite then leaves the old file or the new one, never a mix; a change
// in place leaves the old file (and no journal) when it failed before an
// old byte could change, else its journal, from which the next save of the
// file completes it.
//
// Exceptions other than the platform's (a library's own from a transform or
// its plan function) pass through, after the temporary file is removed.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/SavePlan.h"

namespace Platform {

enum class TSaveFailure {
    None,
    CannotOpen,             // missing, not a regular file, or not permitted
    InUse,                  // held by another of our processes while reading it, or when it is to be rewritten
    InUseInPlace,           // held by another of our processes when patches were to be written into it
    CannotCreateTemporary,  // no temporary file of ours could be made beside it
    Changed,                // it no longer shows what the plan was made from; nothing written
    WriteFailed,            // a read, write, copy, flush, rename or folder flush failed
};

// The code of a failure kind that a table leaves out (or maps to 0).
inline constexpr int kUnmappedFailureCode = 65535;

// How one library reports each failure kind: its result codes. An entry
// that a table leaves out is kUnmappedFailureCode; Code never turns a
// failure into 0.
struct TSaveFailureCodes {
    int CannotOpen = kUnmappedFailureCode;
    int InUse = kUnmappedFailureCode;
    int InUseInPlace = kUnmappedFailureCode;
    int CannotCreateTemporary = kUnmappedFailureCode;
    int Changed = kUnmappedFailureCode;
    int WriteFailed = kUnmappedFailureCode;

    int Code(TSaveFailure failure) const;
};

// Carries out the plan of plan_for on the file at path (through a link: the
// file it points to). Never throws a platform exception.
TSaveFailure CarryOutSave(const std::string& path, const TPlanFunction& plan_for);

// The failure kind of a platform exception (in_place: raised by the patches
// route, where a held file is InUseInPlace). For the reads a library makes
// before it plans.
TSaveFailure SaveFailureOf(const Exception& error, bool in_place = false);

// Throws EFileChanged when the open file does not show the snapshot.
void CheckSnapshot(const TFileSnapshot& expected, TFileStream& file);

// Writes a patches plan into an open stream: the append first (settle runs
// right after it, to force it to the disk), then the patches in the plan's
// order and the cut. A failure before any write reaches a byte that the
// stream held (in the append, or in patches behind the old end) cuts the
// stream back to its old size and, when that succeeds, sets *untouched: the
// stream is as it was.
void WritePatches(TStream& file, const TSavePlan& plan, const std::function<void()>& settle, bool* untouched = nullptr);

// Writes the pieces of a plan from old (a file, or any stream in tests and
// fuzz targets) onto out's position.
void WritePieces(TStream& old, TStream& out, std::span<const TPiece> pieces);

}  // namespace Platform
