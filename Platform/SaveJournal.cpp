/*
 * Turns a save plan into a checksummed record and back, and settles the records that interrupted
 * saves left behind. The fields carry no tags, so EncodeJournal and ReadRecord must keep the same
 * order and widths. In recovery a leftover passes StartsAJournal, JournalStateOf and JournalFits
 * before ReplayJournal may write to the file. The action returned to SettleLeftoverTemporaryFiles
 * then decides whether the leftover goes or stays.
 */
#include "Platform/SaveJournal.h"

#include <algorithm>
#include <array>
#include <limits>

#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/ReadUpTo.h"
#include "Platform/SaveRoute.h"
#include "Platform/TemporaryFiles.h"

namespace Platform {

namespace {

// A rewrite's leftover starts with audio; no audio format starts so.
constexpr std::array<std::uint8_t, kJournalMagicLength> kMagic{0x89, 'I', 'N', 'K', 'J', 'N', 'L', '\n'};
// JournalStateOf answers Unknown for any other number and recovery keeps such a journal, so a
// changed layout needs a new number here.
constexpr std::uint32_t kVersion = 1;
// Magic, version, length of the record.
constexpr std::size_t kHeaderLength = kJournalMagicLength + 4 + 8;
constexpr std::size_t kChecksumLength = 8;

// FNV-1a over 64 bits: a torn or flipped byte changes it.
std::uint64_t Checksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}

// A negative value keeps its bit pattern: -1 becomes eight 0xFF bytes, which TRecordReader::Signed
// turns back into -1.
void PutI64(std::vector<std::uint8_t>& out, std::int64_t value) { PutLE64(out, static_cast<std::uint64_t>(value)); }

void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    PutLE64(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Must mirror TRecordReader::Patch. A patch with 3 bytes takes 27: offset 8, count 8, the bytes 3,
// zero count 8.
void PutPatch(std::vector<std::uint8_t>& out, const TPatch& patch) {
    PutI64(out, patch.Offset);
    PutBytes(out, patch.Bytes);
    PutI64(out, patch.Zeros);
}

// The end is exclusive: offset 100 with 20 bytes and 5 zeros gives 125, so the last offset written
// is 124.
std::int64_t EndOf(const TPatch& patch) {
    return patch.Offset + static_cast<std::int64_t>(patch.Bytes.size()) + patch.Zeros;
}

// Reads the record's fields; every count is checked against what is left.
class TRecordReader {
public:
    // Holds only a view, so the bytes must outlive the reader.
    explicit TRecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Failed() const { return failed_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    std::uint64_t U64() {
        if (!Has(8)) return 0;
        const std::uint64_t value = GetLE64(bytes_.data() + at_);
        at_ += 8;
        return value;
    }
    std::uint32_t U32() {
        if (!Has(4)) return 0;
        const std::uint32_t value = GetLE32(bytes_.data() + at_);
        at_ += 4;
        return value;
    }
    std::uint8_t U8() {
        if (!Has(1)) return 0;
        return bytes_[at_++];
    }
    // A count or an offset: never negative.
    std::int64_t Amount() {
        const std::uint64_t value = U64();
        // The limit of a quarter of the range lets EndOf add offset, byte count and zeros without
        // overflow. It also refuses negative numbers, which look huge when read as unsigned.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 4)) failed_ = true;
        return failed_ ? 0 : static_cast<std::int64_t>(value);
    }
    std::int64_t Signed() { return static_cast<std::int64_t>(U64()); }
    std::vector<std::uint8_t> Bytes() {
        const std::uint64_t count = U64();
        // The count is compared with what is left, because at_ + count could wrap around for a
        // huge count.
        if (failed_ || count > bytes_.size() - at_) {
            failed_ = true;
            return {};
        }
        std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                      bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += static_cast<std::size_t>(count);
        return out;
    }
    // A count of entries, each at least entry_length bytes long.
    std::size_t Entries(std::size_t entry_length) {
        // With 50 bytes left and 24 per entry, at most 2 entries pass. A wrong count is thus
        // refused before the caller loops over it.
        const std::uint32_t count = U32();
        if (failed_ || count > (bytes_.size() - at_) / entry_length) failed_ = true;
        return failed_ ? 0 : count;
    }
    TPatch Patch(TSavePlan& plan) {
        TPatch patch;
        patch.Offset = Amount();
        // Bytes returns a temporary vector, so the plan takes it over and keeps the patch's bytes
        // alive after the reader is gone.
        patch.Bytes = plan.Own(Bytes());
        patch.Zeros = Amount();
        return patch;
    }

private:
    bool Has(std::size_t count) {
        // at_ never passes the end, so the subtraction cannot wrap.
        if (failed_ || bytes_.size() - at_ < count) failed_ = true;
        return !failed_;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    // Never cleared once set: later reads give zero or nothing, so ReadRecord can read on and test
    // for failure at the end.
    bool failed_ = false;
};

constexpr std::size_t kPatchLength = 24;  // offset, byte count, zero count

bool ReadRecord(std::span<const std::uint8_t> body, TJournalRecord& record) {
    TRecordReader in(body);
    TSavePlan& plan = record.Plan;
    record.OldSize = in.Amount();
    record.NewSize = in.Amount();
    // A plan without a cut holds a negative CutAt, which Amount would refuse; the lower bound of
    // -1 is checked at the end instead.
    plan.CutAt = in.Signed();
    plan.Expected.Size = in.Signed();
    // The smallest range is 16 bytes: an offset and a byte count of zero.
    const std::size_t ranges = in.Entries(16);
    for (std::size_t i = 0; i < ranges && !in.Failed(); ++i) {
        TShownBytes shown;
        shown.Offset = in.Amount();
        shown.Bytes = in.Bytes();
        plan.Expected.Ranges.push_back(std::move(shown));
    }
    if (in.U8() != 0) plan.Append = in.Patch(plan);
    const std::size_t patches = in.Entries(kPatchLength);
    for (std::size_t i = 0; i < patches && !in.Failed(); ++i) plan.Patches.push_back(in.Patch(plan));
    // Bytes left over after the last field also fail the record, so it counts as Unknown and is
    // kept rather than half understood.
    return !in.Failed() && in.AtEnd() && plan.CutAt >= -1 && plan.Expected.Size >= -1;
}

// Whether offset lies in a range that the record writes or cuts off.
bool WrittenOrCut(const TSavePlan& plan, std::int64_t offset) {
    // A cut takes everything from CutAt to the end of the file, whatever the patches cover.
    if (plan.CutAt >= 0 && offset >= plan.CutAt) return true;
    const auto covers = [offset](const TPatch& patch) { return offset >= patch.Offset && offset < EndOf(patch); };
    return (plan.Append && covers(*plan.Append)) || std::any_of(plan.Patches.begin(), plan.Patches.end(), covers);
}

// The whole of a file that holds a journal. A read that ends before the
// file's size is a read error, never a torn journal (which would be removed).
std::vector<std::uint8_t> ReadWhole(TFileStream& stream) {
    const std::int64_t size = stream.Size();
    // A negative size would become an enormous length in the cast, so it is raised to 0.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    stream.SetPosition(0);
    if (ReadUpTo(stream, bytes.data(), bytes.size()) != bytes.size()) throw EReadError("Cannot read the journal");
    return bytes;
}

}  // namespace

// The cut is left out, since it comes after the writes. With an old size of 1000, a patch ending
// at 1200 gives 1200 and one ending at 500 gives 1000.
std::int64_t PlanEnd(const TSavePlan& plan, std::int64_t old_size) {
    std::int64_t end = old_size;
    if (plan.Append) end = std::max(end, EndOf(*plan.Append));
    for (const TPatch& patch : plan.Patches) end = std::max(end, EndOf(patch));
    return end;
}

std::vector<std::uint8_t> EncodeJournal(const TSavePlan& plan, std::int64_t old_size) {
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    PutLE32(out, kVersion);
    PutLE64(out, 0);  // the record's length, set below
    PutI64(out, old_size);
    // The size after the save: the cut comes last and so decides it; without one it is the
    // furthest end written.
    PutI64(out, plan.CutAt >= 0 ? plan.CutAt : PlanEnd(plan, old_size));
    PutI64(out, plan.CutAt);
    PutI64(out, plan.Expected.Size);
    PutLE32(out, static_cast<std::uint32_t>(plan.Expected.Ranges.size()));
    for (const TShownBytes& shown : plan.Expected.Ranges) {
        PutI64(out, shown.Offset);
        PutBytes(out, shown.Bytes);
    }
    out.push_back(plan.Append ? 1 : 0);
    if (plan.Append) PutPatch(out, *plan.Append);
    PutLE32(out, static_cast<std::uint32_t>(plan.Patches.size()));
    for (const TPatch& patch : plan.Patches) PutPatch(out, patch);
    std::vector<std::uint8_t> length;
    // The checksum is not appended yet, so this counts the record alone, as JournalStateOf
    // expects.
    PutLE64(length, out.size() - kHeaderLength);
    std::copy(length.begin(), length.end(), out.begin() + kJournalMagicLength + 4);
    // The checksum covers the header too, so it can only be taken once the length stands in its
    // place.
    PutLE64(out, Checksum(out));
    return out;
}

// Fewer than 8 bytes are never a journal. One torn that early passes for a rewrite's leftover, and
// recovery removes it just as it would a torn journal.
bool StartsAJournal(std::span<const std::uint8_t> first_bytes) {
    return first_bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), first_bytes.begin());
}

bool StartsAJournal(TStream& leftover) {
    std::uint8_t start[kJournalMagicLength] = {};
    leftover.SetPosition(0);
    return StartsAJournal({start, ReadUpTo(leftover, start, sizeof start)});
}

// Length and checksum are tested before the version, so a damaged version field counts as Torn and
// not as Unknown. That matters because recovery removes the one and keeps the other. The record is
// filled only when the answer is Valid.
TJournalState JournalStateOf(std::span<const std::uint8_t> bytes, TJournalRecord* record) {
    if (!StartsAJournal(bytes)) return TJournalState::NotAJournal;
    if (bytes.size() < kHeaderLength + kChecksumLength) return TJournalState::Torn;
    const std::uint64_t length = GetLE64(bytes.data() + kJournalMagicLength + 4);
    // The size test above keeps this subtraction from wrapping. With 20 bytes of header and 8 of
    // checksum, a file of 100 bytes must state a length of 72.
    if (length != bytes.size() - kHeaderLength - kChecksumLength) return TJournalState::Torn;
    const auto checked = bytes.first(bytes.size() - kChecksumLength);
    if (GetLE64(bytes.data() + checked.size()) != Checksum(checked)) return TJournalState::Torn;
    if (GetLE32(bytes.data() + kJournalMagicLength) != kVersion) return TJournalState::Unknown;
    TJournalRecord read;
    if (!ReadRecord(checked.subspan(kHeaderLength), read)) return TJournalState::Unknown;
    if (record) *record = std::move(read);
    return TJournalState::Valid;
}

bool JournalFits(const TJournalRecord& record, TStream& file) {
    const TSavePlan& plan = record.Plan;
    const std::int64_t size = file.Size();
    // With an old size of 1000, a cut at 800 and writes up to 1200, sizes from 800 to 1200 are
    // accepted: the save can have stopped before, between or after its steps.
    const std::int64_t smallest = plan.CutAt >= 0 ? std::min(record.OldSize, plan.CutAt) : record.OldSize;
    if (size < smallest || size > PlanEnd(plan, record.OldSize)) return false;
    for (const TShownBytes& shown : plan.Expected.Ranges) {
        std::vector<std::uint8_t> now(shown.Bytes.size());
        file.SetPosition(shown.Offset);
        // Shrunk to what arrived, so that bytes missing at the end of the file are seen as missing
        // below and not as zeros.
        now.resize(ReadUpTo(file, now.data(), now.size()));
        for (std::size_t i = 0; i < shown.Bytes.size(); ++i) {
            const std::int64_t offset = shown.Offset + static_cast<std::int64_t>(i);
            // The save may or may not have reached this byte, so neither its old nor its new value
            // speaks against the replay.
            if (WrittenOrCut(plan, offset)) continue;
            if (i >= now.size() || now[i] != shown.Bytes[i]) return false;
        }
    }
    return true;
}

void ReplayJournal(const TJournalRecord& record, TFileStream& file) {
    WritePatches(file, record.Plan, [] {});
    // The caller removes the journal after this returns, so the changes must be flushed first;
    // otherwise a crash could lose both.
    file.Flush();
}

void RecoverInterruptedSaves(const std::string& path, TFileStream& file) {
    SettleLeftoverTemporaryFiles(path, [&file](TFileStream& leftover) {
        if (!StartsAJournal(leftover)) return TLeftoverAction::Remove;  // a rewrite's leftover
        // An exception from here or from the replay leaves before Remove is returned, so the
        // leftover stays for a later run.
        std::vector<std::uint8_t> bytes = ReadWhole(leftover);
        TJournalRecord record;
        switch (JournalStateOf(bytes, &record)) {
        case TJournalState::NotAJournal:
        case TJournalState::Torn:
            return TLeftoverAction::Remove;
        case TJournalState::Unknown:
            return TLeftoverAction::Keep;
        case TJournalState::Valid:
            break;
        }
        // The file no longer looks like one this save left, so writing old patches could damage
        // it. The journal is kept and the file is untouched.
        if (!JournalFits(record, file)) return TLeftoverAction::Keep;
        ReplayJournal(record, file);
        return TLeftoverAction::Remove;
    });
}

void RecoverInterruptedSaves(const std::string& path) {
    try {
        // Temporary files lie beside the file a link points to, so the search must start from the
        // resolved path.
        const std::string resolved = ResolvedPath(path);
        // Most files have nothing beside them: then the file is not opened.
        bool found = false;
        // This first pass only looks and keeps everything. Any leftover counts, journal or not,
        // because the second pass removes those of rewrites as well.
        SettleLeftoverTemporaryFiles(resolved, [&found](TFileStream&) {
            found = true;
            return TLeftoverAction::Keep;
        });
        if (!found) return;
        TFileStream file(resolved, FileOpenMode::ReadWrite);
        RecoverInterruptedSaves(resolved, file);
    } catch (const Exception&) {
        // The save that follows meets the same file and reports what it finds.
    }
}

bool UnfinishedSaveBeside(const std::string& path) {
    bool found = false;
    try {
        SettleLeftoverTemporaryFiles(ResolvedPath(path), [&found](TFileStream& leftover) {
            // Once one journal is found, the later leftovers are not read. As found lives outside
            // the try, an exception after that does not undo the answer.
            found = found || StartsAJournal(leftover);
            return TLeftoverAction::Keep;
        });
    } catch (const Exception&) {
        // A journal that cannot be read is none that we know of.
    }
    return found;
}

TSaveJournal TSaveJournal::Open(const std::string& path, const TSavePlan& plan, std::int64_t old_size) {
    TSaveJournal journal;
    TFileHandle handle = kNoFileHandle;
    try {
        handle = CreateTemporaryFileFor(path, journal.path_);
    } catch (const EFCreateError&) {
        // stream_ is still null here, so Written gives false and Remove has nothing to do.
        return journal;
    }
    journal.stream_ = std::make_unique<TFileStream>(handle, journal.path_);
    try {
        journal.stream_->WriteBytes(EncodeJournal(plan, old_size));
        journal.stream_->Flush();
    } catch (const Exception&) {
        // The destructor would only close the file and leave an incomplete journal behind, so it
        // is removed before the error goes on to the caller.
        journal.Remove();
        throw;
    }
    return journal;
}

bool TSaveJournal::Remove() {
    // An object that holds no open journal answers true without touching the disk.
    if (!stream_) return true;
    // Closed before the deletion, since Windows commonly refuses to delete an open file. From here
    // on Written gives false, even if the deletion fails.
    stream_.reset();
    return DeleteFile(path_);
}

}  // namespace Platform
