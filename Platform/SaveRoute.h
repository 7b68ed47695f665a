// The two routes by which a tag library changes an audio file. A library
// first plans (a pure decision over numbers read from the file), builds its
// new bytes in memory, and then hands the plan to one of these:
//
// - WriteInPlace: the new bytes go over old ones at a known offset of the
//   same file (optionally the file is cut behind them). Only those bytes are
//   written; nothing else is read or copied.
// - RewriteFile: a new file is put together from pieces (ranges of the old
//   file, copied inside the kernel, and new bytes) in a temporary file of
//   ours beside the original, flushed to disk, given the original's
//   permission bits and renamed over it in one step.
//
// Both refuse to write when the file no longer shows what the plan was made
// from (TFileSnapshot), so a file changed between plan and write is never
// written with a stale plan.
//
// Every call here throws; none returns an error code. The libraries map the
// exception kinds to their result codes in one place each:
//   EFileInUse    another of our processes holds the file (rewrite only)
//   EFOpenError   the file cannot be opened
//   EFCreateError the temporary file cannot be created
//   EFileChanged  the file no longer matches the snapshot
//   EReadError, EWriteError, EStreamError: I/O failed on the way
// On any exception the original file is as it was before the call (for the
// in-place route: as long as the failure came before the first byte was
// written).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"

namespace Platform {

// What a save saw of the file when it planned. Size -1 is not compared;
// Bytes (possibly none) are compared at Offset.
struct TFileSnapshot {
    std::int64_t Size = -1;
    std::int64_t Offset = 0;
    std::vector<std::uint8_t> Bytes;

    // Throws EFileChanged when the open file does not match.
    void Check(TFileStream& file) const;
};

// One piece of a rewritten file.
struct TPiece {
    static constexpr std::int64_t kToEnd = -1;

    // Count bytes of the old file from Offset (kToEnd: up to its end).
    static TPiece Old(std::int64_t offset, std::int64_t count = kToEnd) { return TPiece{true, offset, count, {}}; }
    // New bytes; the caller keeps them alive until the route returns.
    static TPiece New(std::span<const std::uint8_t> bytes) { return TPiece{false, 0, 0, bytes}; }

    bool FromOldFile = false;
    std::int64_t Offset = 0;
    std::int64_t Count = 0;
    std::span<const std::uint8_t> Bytes;
};

// Opens path for reading and writing, checks it against expected, writes
// bytes at offset, cuts the file at cut_at when that is not negative, and
// forces everything to the disk.
void WriteInPlace(const std::string& path, const TFileSnapshot& expected, std::int64_t offset,
                  std::span<const std::uint8_t> bytes, std::int64_t cut_at = -1);

// Replaces the file at path (through a link: the file it points to) by the
// pieces in order. Removes temporary files of ours that a killed run left
// beside the file, when no running save holds them.
void RewriteFile(const std::string& path, const TFileSnapshot& expected, std::span<const TPiece> pieces);

// The same, for a format that lets the writer choose its padding: layout
// gets the block size at which the kernel shares blocks between the old file
// and the new one (0 where it copies them; SharedBlocks.h) and returns the
// pieces. Where old bytes then move by a whole number of blocks, they are
// shared, not copied. New pieces must stay alive until the route returns.
using TRewriteLayout = std::function<std::vector<TPiece>(std::int64_t shared_block)>;
void RewriteFile(const std::string& path, const TFileSnapshot& expected, const TRewriteLayout& layout);

// The same routes for formats whose later bytes change with the new ones
// (renumbered pages, moved chunk offsets): the caller writes itself, into
// the opened file (in place) or from the old file into the new one (rewrite,
// positions at the start of both). The checks, the temporary file, the flush
// and the commit stay the route's.
void WriteInPlaceWith(const std::string& path, const TFileSnapshot& expected,
                      const std::function<void(TFileStream& file)>& write);
void RewriteFileWith(const std::string& path, const TFileSnapshot& expected,
                     const std::function<void(TFileStream& old_file, TFileStream& new_file)>& write);

}  // namespace Platform
