// The journal of a change in place: before the first byte of a patches plan
// changes the file, the save door writes what it is about to do into a file
// of ours beside it (a temporary file of TemporaryFiles.h: "<file>.inkstamp.tmp"
// or "<file>.inkstamp-XXXXXX.tmp", created exclusively, held by the save
// while it runs) and flushes it; after the file is flushed, the journal goes.
//
// The record: a magic and a version (so that it is never taken for a
// rewrite's leftover), the file's size when the save checked it, its size
// after the save, the snapshot that was checked, the append, every patch
// with its bytes and zero count, and the cut; then a checksum over all of
// it. Every write is absolute, so carrying a record out again is harmless
// however much of it was done before.
//
// Whoever saves the file next first settles the journals that no running
// save holds (RecoverInterruptedSaves): a valid one is carried out again on
// the file, the file flushed and the journal removed, when the file is in a
// state that the interrupted save can have left (JournalFits); a torn one
// (bad checksum: the save had not touched the file yet) is removed; one the
// guard refuses, or of a version we do not know, stays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/FileStream.h"
#include "Platform/SavePlan.h"

namespace Platform {

// A record read back: the plan's snapshot, patches, append and cut (its
// bytes owned by the plan) and the sizes before and after the save.
struct TJournalRecord {
    TSavePlan Plan;
    std::int64_t OldSize = 0;
    std::int64_t NewSize = 0;
};

// The furthest end that a patches plan writes on a file of old_size bytes
// (at least old_size).
std::int64_t PlanEnd(const TSavePlan& plan, std::int64_t old_size);

// The bytes of the journal of plan on a file of old_size bytes.
std::vector<std::uint8_t> EncodeJournal(const TSavePlan& plan, std::int64_t old_size);

// What a file of ours holds, judged by its bytes.
enum class TJournalState {
    NotAJournal,  // no journal's magic: a rewrite's leftover
    Torn,         // our magic, but the record is incomplete or its checksum is wrong
    Unknown,      // our magic and a sound checksum, but a version or a content we do not read
    Valid,
};
TJournalState JournalStateOf(std::span<const std::uint8_t> bytes, TJournalRecord* record = nullptr);

// Whether the first bytes of a file (at least kJournalMagicLength of them,
// when it has that many) start a journal.
inline constexpr std::size_t kJournalMagicLength = 8;
bool StartsAJournal(std::span<const std::uint8_t> first_bytes);
// Whether the file of ours open in leftover starts a journal; reads only its
// first bytes (a rewrite's leftover can be as large as the audio file).
bool StartsAJournal(TStream& leftover);

// The guard of a replay: the file's size lies where the interrupted save
// can have left it (between the smaller of the old size and the cut and the
// furthest end it writes), and every byte of the snapshot that the save
// neither writes nor cuts off is still what the snapshot shows.
bool JournalFits(const TJournalRecord& record, TStream& file);

// Carries the record out on the file (append, patches, cut) and flushes it.
void ReplayJournal(const TJournalRecord& record, TFileStream& file);

// Settles the journals of the file at path (resolved, not a link) that no
// running save holds, on file (the file, open for reading and writing), and
// removes the leftovers of killed rewrites. Throws the platform's exception
// when a replay fails (the journal then stays).
void RecoverInterruptedSaves(const std::string& path, TFileStream& file);

// The same for a file that is not open yet: opens it only when a journal of
// ours lies beside it. A file that cannot be opened for writing (missing,
// held by a running save, read-only) is left as it is. Never throws.
void RecoverInterruptedSaves(const std::string& path);

// Whether a journal of ours that no running save holds lies beside the file
// at path: a save of it stopped half-way, which the next save completes.
// Never throws.
bool UnfinishedSaveBeside(const std::string& path);

// The journal of one running save, written and flushed by Open. Remove
// closes and removes it; the destructor closes it and leaves it on the
// disk, for the next run (the save failed after the file began to change).
class TSaveJournal {
public:
    // Writes and flushes the journal of plan beside path (resolved). An
    // empty object when no file of ours can be created there (the folder
    // refuses new files, the name is too long, not even an empty file fits
    // on the disk): the save goes ahead without.
    // Throws EWriteError when the journal cannot be written or flushed (it
    // is removed then).
    static TSaveJournal Open(const std::string& path, const TSavePlan& plan, std::int64_t old_size);

    TSaveJournal() = default;
    TSaveJournal(TSaveJournal&&) = default;
    TSaveJournal& operator=(TSaveJournal&&) = default;
    ~TSaveJournal() = default;

    bool Written() const { return stream_ != nullptr; }
    // Removes the journal; false when that failed (it then stays, and the
    // next run carries it out again, which changes nothing).
    bool Remove();

private:
    std::unique_ptr<TFileStream> stream_;
    std::string path_;
};

}  // namespace Platform
