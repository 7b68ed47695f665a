#include "Id3v2Tags/Id3v2ChunkPlan.h"

#include <algorithm>
#include <limits>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Tag.h"

namespace Id3v2 {

namespace {

constexpr std::uint64_t kLargest32 = 0xFFFFFFFF;

std::uint64_t MadeEven(std::uint64_t size) { return size + (size & 1); }

// The chunk grows, or is added, and the container gains the difference.
// Returns the result code (0 when the plan stands).
int PlanNewChunk(const TChunkLayout& layout, std::uint64_t tag_bytes, TChunkSavePlan& plan) {
    const std::uint64_t size = layout.ContainerSize;
    std::uint64_t chunk = 0;
    bool inside = true;
    if (layout.HasId3Chunk) {
        // An ID3 chunk without a tag is filled too: a second chunk would hide
        // behind it. What follows the old tag in the chunk stays as room, as
        // far as the file holds it: a chunk cut short does not make zero
        // bytes up for what it claims.
        const std::uint64_t data = static_cast<std::uint64_t>(layout.Id3ChunkAt) + 8;
        const std::uint64_t held = std::min<std::uint64_t>(layout.Id3ChunkSize, layout.FileSize - data);
        chunk = MadeEven(held - layout.Id3TagExtent + tag_bytes);
        plan.ReplaceFrom = layout.Id3ChunkAt;
        plan.ReplaceTo = layout.Id3ChunkEnd;
        inside = size > std::numeric_limits<std::uint64_t>::max() - 8 ||
                 static_cast<std::uint64_t>(layout.Id3ChunkAt) < size + 8;
    } else {
        chunk = MadeEven(tag_bytes);
        plan.ReplaceFrom = plan.ReplaceTo = layout.InsertAt;
        plan.PadByteFirst = (layout.InsertAt & 1) != 0;
    }
    if (chunk > kLargest32) return ResultContainerTooBig;
    plan.ChunkSize = static_cast<std::uint32_t>(chunk);

    const std::uint64_t gained = plan.ChunkBytes() - static_cast<std::uint64_t>(plan.ReplaceTo - plan.ReplaceFrom);
    // A chunk put behind a last chunk that runs past the container's end
    // takes that chunk into the container too.
    const std::uint64_t covered =
        layout.HasId3Chunk ? size : std::max<std::uint64_t>(size, static_cast<std::uint64_t>(plan.ReplaceFrom) - 8);
    if (!inside) {
        plan.ContainerSize = size;
    } else if (covered > std::numeric_limits<std::uint64_t>::max() - gained) {
        return ResultContainerTooBig;
    } else {
        plan.ContainerSize = covered + gained;
    }
    if (!layout.SizeIs64) {
        // In RF64 the 32-bit value 0xFFFFFFFF means "see ds64".
        const std::uint64_t largest = layout.Container == TChunkContainer::Rf64 ? kLargest32 - 1 : kLargest32;
        if (plan.ContainerSize > largest) return ResultContainerTooBig;
    }
    return ResultOk;
}

}  // namespace

TChunkSavePlan PlanChunkSave(const TChunkLayout& layout, std::uint64_t frames_size, std::uint32_t default_padding) {
    using Route = TChunkSavePlan::Route;
    TChunkSavePlan plan;
    const auto refuse = [&plan](int code) {
        plan.How = Route::Refuse;
        plan.Refusal = code;
        return plan;
    };
    // A size the 28-bit field cannot hold is refused rather than cut.
    if (frames_size < 10 || frames_size - 10 > kLargestSyncsafe) return refuse(ResultOtherFailure);

    const std::uint64_t old_tag = layout.HasId3Chunk ? layout.Id3TagExtent : 0;
    if (old_tag > 0) {
        const std::uint64_t data = static_cast<std::uint64_t>(layout.Id3ChunkAt) + 8;
        // A tag that claims more than its chunk or the file holds would be
        // written over the chunks behind it.
        if (old_tag > layout.Id3ChunkSize || old_tag > layout.FileSize - data) return refuse(ResultBadStructure);
        if (frames_size <= old_tag) {
            plan.How = Route::InPlace;
            plan.Padding = static_cast<std::uint32_t>(old_tag - frames_size);
            plan.TagAt = static_cast<std::int64_t>(data);
            return plan;
        }
    }

    const bool size_in_ds64 = layout.SizeIs64 || layout.Ds64Missing;
    if (size_in_ds64 && !layout.FormMatches) return refuse(ResultBadRf64);
    if (layout.Ds64Missing || !layout.FormMatches) return refuse(ResultOtherFailure);
    if (frames_size - 10 + default_padding > kLargestSyncsafe) return refuse(ResultOtherFailure);
    plan.Padding = default_padding;
    if (const int code = PlanNewChunk(layout, frames_size + default_padding, plan); code != ResultOk)
        return refuse(code);
    // A ds64 chunk whose RIFF size does not even cover itself puts the new
    // chunk over the size field.
    if (plan.ReplaceFrom < layout.SizeFieldAt + (layout.SizeIs64 ? 8 : 4)) return refuse(ResultBadStructure);
    plan.How = static_cast<std::uint64_t>(plan.ReplaceTo) == layout.FileSize ? Route::Append : Route::Rewrite;
    return plan;
}

std::int64_t ChunkShift(const TChunkSavePlan& plan) {
    return static_cast<std::int64_t>(plan.ChunkBytes()) - (plan.ReplaceTo - plan.ReplaceFrom);
}

}  // namespace Id3v2
