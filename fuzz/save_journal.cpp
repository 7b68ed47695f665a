// Fuzz target for the journal of a change in place. A journal read back is
// valid only when it is exactly what the encoder writes for its record;
// a plan made from the input comes back as written, and none of its torn
// forms is taken for a valid journal; the guard and a replay in memory stay
// inside what the record allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/MemoryStream.h"
#include "Platform/SaveJournal.h"
#include "Platform/SaveRoute.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Check(bool condition) {
    if (!condition) std::abort();
}

// A plan from the input: each 4 bytes a patch (offset, length, zeros) over
// the input's own bytes; an odd first byte adds an append, a set bit a cut.
Platform::TSavePlan PlanFrom(const Bytes& input) {
    Platform::TSavePlan plan;
    if (input.empty()) return plan;
    const auto size = static_cast<std::int64_t>(input.size());
    plan.Expected = Platform::TFileSnapshot(size, 0, Bytes(input.begin(), input.begin() + (input.size() + 1) / 2));
    for (std::size_t at = 1; at + 4 <= input.size(); at += 4) {
        const std::size_t length = input[at + 1] % (input.size() - at);
        plan.Patches.push_back({input[at] % size,
                                plan.Own(Bytes(input.begin() + static_cast<std::ptrdiff_t>(at),
                                               input.begin() + static_cast<std::ptrdiff_t>(at + length))),
                                input[at + 2] % 16});
    }
    if (input[0] & 1) plan.Append = Platform::TPatch{size, plan.Own(Bytes(input.begin(), input.end())), input[0] % 8};
    if (input[0] & 2) plan.CutAt = input[0] % size;
    return plan;
}

std::int64_t Largest(const Platform::TJournalRecord& record) { return Platform::PlanEnd(record.Plan, record.OldSize); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    Platform::TJournalRecord record;
    if (Platform::JournalStateOf(input, &record) == Platform::TJournalState::Valid) {
        Check(Platform::EncodeJournal(record.Plan, record.OldSize) == input);
    }

    const Platform::TSavePlan plan = PlanFrom(input);
    const auto old_size = static_cast<std::int64_t>(size);
    const Bytes journal = Platform::EncodeJournal(plan, old_size);
    Platform::TJournalRecord read;
    Check(Platform::JournalStateOf(journal, &read) == Platform::TJournalState::Valid);
    Check(Platform::EncodeJournal(read.Plan, read.OldSize) == journal);
    for (std::size_t length = 0; length < journal.size(); length += 1 + length / 8)
        Check(Platform::JournalStateOf(std::span(journal).first(length)) != Platform::TJournalState::Valid);

    // The old file fits its own journal; carried out in memory, the record
    // gives the plan's file, which fits too, and the size it names.
    Platform::TMemoryStream file(input);
    Check(Platform::JournalFits(read, file));
    Platform::TMemoryStream expected(input);
    Platform::WritePatches(expected, plan, [] {});
    Platform::WritePatches(file, read.Plan, [] {});
    Check(file.Bytes() == expected.Bytes());
    Check(file.Size() == read.NewSize && file.Size() <= Largest(read));
    Check(Platform::JournalFits(read, file));
    return 0;
}
