#include "OggTags/OggSavePlan.h"

#include "OggTags/OggPage.h"

namespace OggTags {

namespace {

std::int64_t SecondSize(const TOggNewHeader& header, TOggCodec codec) {
    return codec == TOggCodec::Vorbis ? header.SetupSize : 0;
}

}  // namespace

TOggSavePlan PlanOggSave(const TOggHeaderLayout& layout, const TOggNewHeader& header) {
    TOggSavePlan plan;
    const std::int64_t second = SecondSize(header, layout.Codec);
    const bool open = layout.Codec == TOggCodec::Opus || header.SetupOpen;
    // Vorbis: the least padding whose pages take the old bytes exactly; the
    // pages only grow with the padding, so the search ends where they pass.
    if (layout.Codec == TOggCodec::Vorbis) {
        for (std::int64_t padding = 0; padding <= header.MaxPadding; ++padding) {
            const std::int64_t size = LaidOutSize(LayOutPackets(header.CommentSize + padding, second, open));
            if (size > layout.HeaderBytes) break;
            if (size == layout.HeaderBytes) {
                plan.Padding = padding;
                break;
            }
        }
    }
    const auto pages = LayOutPackets(header.CommentSize + plan.Padding, second, open);
    plan.PagesSize = LaidOutSize(pages);
    plan.PageCount = static_cast<std::int64_t>(pages.size());
    plan.Shift = static_cast<std::int64_t>(layout.FirstPageSequence) + plan.PageCount -
                 static_cast<std::int64_t>(layout.LastHeaderSequence);
    // In place only when no later page needs a new number: renumbering the
    // rest of the stream in place is not one write, and a crash half-way
    // would leave neither the old file nor the new one.
    // Nor when pages of other streams lie among the old header pages: the
    // new pages would be written over them.
    plan.InPlace = plan.PagesSize == layout.HeaderBytes && plan.Shift == 0 && !layout.OtherPagesBetween;
    return plan;
}

}  // namespace OggTags
