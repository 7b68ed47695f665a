// Fuzz target for the chunk walks of WAV, RF64 and AIFF files and the save
// plan made from them. The layout stays inside the input; a plan that is
// carried out (in memory) gives a file whose walk finds the ID3 chunk where
// the plan put it, spelt as the file's chunk was, holding the new tag, with
// the planned container size, the old bytes around it unchanged, and a
// second save of that tag fits in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Id3v2Tags/Id3v2ChunkPlan.h"
#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Id3v2Tags/Id3v2ChunkWrite.h"
#include "Id3v2Tags/Id3v2Size.h"
#include "Platform/MemoryStream.h"
#include "Platform/SaveRoute.h"

namespace {

using Id3v2::TChunkLayout;
using Id3v2::TChunkSavePlan;
using Bytes = std::vector<std::uint8_t>;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckLayout(const TChunkLayout& layout) {
    if (!layout.FormMatches) {
        Check(!layout.HasId3Chunk);
        return;
    }
    const auto file_size = static_cast<std::int64_t>(layout.FileSize);
    Check(layout.InsertAt >= 12 && layout.InsertAt <= file_size);
    if (!layout.HasId3Chunk) return;
    Check(layout.Id3ChunkAt >= 12 && layout.Id3ChunkAt + 8 <= file_size);
    Check(layout.Id3ChunkEnd >= layout.Id3ChunkAt + 8 && layout.Id3ChunkEnd <= file_size);
}

// A tag of size bytes as the save would write it: a header claiming the
// rest, then zero bytes.
Bytes TagOfSize(std::uint64_t size) {
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    const auto field = Id3v2::EncodeSyncsafe(static_cast<std::uint32_t>(size - 10));
    tag.insert(tag.end(), field.begin(), field.end());
    tag.resize(size, 0);
    return tag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    Platform::TMemoryStream stream(input);
    const TChunkLayout layout = Id3v2::ReadChunkLayout(stream);
    Check(layout.FileSize == size);
    CheckLayout(layout);

    // The tag size comes from the last byte, so that some inputs fit in place.
    const std::uint64_t frames = 10 + (size > 0 ? data[size - 1] : 0);
    constexpr std::uint32_t kPadding = 16;
    const TChunkSavePlan plan = Id3v2::PlanChunkSave(layout, frames, kPadding);
    if (plan.How == TChunkSavePlan::Route::Refuse) return 0;
    const Bytes tag = TagOfSize(frames + plan.Padding);

    // In place and appending write into the file itself, a rewrite into a new one.
    Platform::TMemoryStream out(plan.How == TChunkSavePlan::Route::Rewrite ? Bytes{} : input);
    const Platform::TSavePlan save = Id3v2::ChunkWritePlan(layout, plan, tag, 0);
    if (plan.How == TChunkSavePlan::Route::InPlace)
        Check(plan.TagAt + static_cast<std::int64_t>(tag.size()) <= static_cast<std::int64_t>(size));
    if (plan.How == TChunkSavePlan::Route::Append) Check(plan.ReplaceTo == static_cast<std::int64_t>(size));
    if (plan.How == TChunkSavePlan::Route::Rewrite) Platform::WritePieces(stream, out, save.Pieces);
    else Platform::WritePatches(out, save, [] {});

    const Bytes& written = out.Bytes();
    const TChunkLayout after = Id3v2::ReadChunkLayout(out);
    CheckLayout(after);
    Check(after.HasId3Chunk && after.Id3TagExtent == tag.size());
    // The file's ID3 chunk keeps its spelling; a new one gets the container's.
    Check(after.Id3ChunkUpperCase ==
          (layout.HasId3Chunk ? layout.Id3ChunkUpperCase : layout.Container == Id3v2::TChunkContainer::Aiff));
    if (plan.How == TChunkSavePlan::Route::InPlace) {
        Check(after.Id3ChunkAt == layout.Id3ChunkAt && written.size() == size);
    } else {
        const std::int64_t chunk_at = plan.ReplaceFrom + (plan.PadByteFirst ? 1 : 0);
        Check(after.Id3ChunkAt == chunk_at && after.Id3ChunkSize == plan.ChunkSize);
        Check(after.ContainerSize == plan.ContainerSize);
        Check(written.size() == size + plan.ChunkBytes() - static_cast<std::size_t>(plan.ReplaceTo - plan.ReplaceFrom));
        // Old bytes before the chunk (but the size field) and after it.
        const auto field_end = static_cast<std::size_t>(layout.SizeFieldAt + (layout.SizeIs64 ? 8 : 4));
        const auto from = static_cast<std::size_t>(plan.ReplaceFrom);
        Check(std::equal(input.begin(), input.begin() + layout.SizeFieldAt, written.begin()));
        Check(std::equal(input.begin() + static_cast<std::ptrdiff_t>(field_end),
                         input.begin() + static_cast<std::ptrdiff_t>(from),
                         written.begin() + static_cast<std::ptrdiff_t>(field_end)));
        Check(std::equal(input.begin() + plan.ReplaceTo, input.end(),
                         written.end() - (input.end() - (input.begin() + plan.ReplaceTo))));
    }
    Check(Id3v2::PlanChunkSave(after, frames, kPadding).How == TChunkSavePlan::Route::InPlace);
    return 0;
}
