#include "FlacTags/OggFlacSavePlan.h"

#include "FlacTags/FlacTag.h"
#include "OggTags/OggPage.h"

namespace FlacTags {

namespace {

// The smallest padding packet: a block header and one byte.
constexpr std::int64_t kSmallestPaddingPacket = 5;

}  // namespace

TOggFlacSavePlan PlanOggFlacSave(const TOggFlacLayout& layout, const TOggFlacNewHeader& header) {
    TOggFlacSavePlan plan;
    if (header.FreshPadding < 0 || header.FreshPadding > FlacMaxBlockLength) {
        plan.Refused = true;
        return plan;
    }
    // The padding packet that makes the new pages end where the old ones
    // ended, if there is one, with no more padding than a rewrite would
    // leave (so that saving the same tag again goes in place); the pages only
    // grow with the packet, so the search stops where they pass the old end.
    std::int64_t packet = -1;
    for (std::int64_t size = kSmallestPaddingPacket; size <= header.FreshPadding + 4; ++size) {
        const std::int64_t end = header.PagesSize + OggTags::LaidOutSize(OggTags::LayOutPackets(size));
        if (end > layout.HeaderBytes) break;
        if (end == layout.HeaderBytes) {
            packet = size;
            break;
        }
    }
    plan.InPlace = packet >= 0;
    plan.Padding = plan.InPlace ? packet - 4 : header.FreshPadding;
    const auto padding_pages = OggTags::LayOutPackets(plan.Padding + 4);
    plan.PagesSize = header.PagesSize + OggTags::LaidOutSize(padding_pages);
    plan.PageCount = header.PageCount + static_cast<std::int64_t>(padding_pages.size());
    plan.Shift = static_cast<std::int64_t>(layout.FirstPageSequence) + plan.PageCount -
                 static_cast<std::int64_t>(layout.LastHeaderSequence);
    return plan;
}

}  // namespace FlacTags
