#include "FlacTags/FlacSavePlan.h"

#include "FlacTags/FlacFormat.h"

namespace FlacTags {

namespace {

bool PaddingFitsItsField(std::int64_t padding) { return padding >= 0 && padding <= FlacMaxBlockLength; }

}  // namespace

TFlacSavePlan PlanFlacSave(const TFlacLayout& layout, const TFlacNewMetadata& metadata) {
    using Route = TFlacSavePlan::Route;
    TFlacSavePlan plan;
    if (metadata.CommentBodySize > FlacMaxBlockLength) return plan;

    // In place needs exactly one comment block and a padding block to take
    // the new metadata, and the blocks the tag keeps must be the file's own
    // in size.
    bool in_place = layout.FileCommentBlocks == 1 && layout.PaddingBlockNumber > 0 &&
                    layout.PaddingSize > metadata.CommentBodySize - layout.CommentBlockSize &&
                    layout.OtherBlocksSize == metadata.TagMetadataSize;
    // The blocks in front of the comments can stay only when the padding
    // follows the comments directly and no picture goes in or out.
    const bool blocks_stay = in_place && layout.PaddingBlockNumber == layout.CommentBlockNumber + 1 &&
                             !layout.ExtraPadding && !metadata.HasPictures && layout.FilePictureBlocks == 0;

    if (in_place) {
        plan.Padding = layout.PaddingSize + layout.CommentBlockSize + layout.OtherBlocksSize +
                       metadata.KeptPaddingBytes - metadata.CommentBodySize - metadata.TagMetadataSize;
        plan.WriteAt = blocks_stay ? layout.CommentBlockOffset - 4 : layout.MetadataStart + 42;
        // What is written in place must end exactly where the replaced
        // blocks ended, or the audio behind them would be overwritten.
        const std::int64_t old_end = blocks_stay
                                         ? layout.CommentBlockOffset + layout.CommentBlockSize + 4 + layout.PaddingSize
                                         : layout.AudioStart;
        const std::int64_t new_end =
            plan.WriteAt + (blocks_stay ? 0 : metadata.BlocksSize) + 4 + metadata.CommentBodySize + 4 + plan.Padding;
        if (!PaddingFitsItsField(plan.Padding) || new_end != old_end) in_place = false;
    }
    if (!in_place) {
        plan.Padding = metadata.FreshPadding;
        plan.WriteAt = 0;
    }
    if (!PaddingFitsItsField(plan.Padding)) return TFlacSavePlan{};

    plan.How = in_place ? Route::InPlace : Route::Rewrite;
    plan.WriteBlocks = !blocks_stay || !in_place;
    plan.PaddingLast = layout.PaddingIsLast || plan.WriteBlocks;
    plan.WritePaddingBytes = !in_place || plan.Padding != layout.PaddingSize || !blocks_stay;
    return plan;
}

}  // namespace FlacTags
