#include "FlacTags/OggFlacSavePlan.h"

#include "FlacTags/FlacFormat.h"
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
    // In place only when the pages that fill the old bytes are also as many
    // as the old ones: renumbering the audio pages in place is not one
    // write, and a crash half-way would leave neither the old file nor the
    // new one.
    for (const bool in_place : {true, false}) {
        if (in_place && packet < 0) continue;
        plan.InPlace = in_place;
        plan.Padding = in_place ? packet - 4 : header.FreshPadding;
        const auto padding_pages = OggTags::LayOutPackets(plan.Padding + 4);
        plan.PagesSize = header.PagesSize + OggTags::LaidOutSize(padding_pages);
        plan.PageCount = header.PageCount + static_cast<std::int64_t>(padding_pages.size());
        plan.Shift = static_cast<std::int64_t>(layout.FirstPageSequence) + plan.PageCount -
                     static_cast<std::int64_t>(layout.LastHeaderSequence);
        if (!in_place || plan.Shift == 0) break;
    }
    return plan;
}

}  // namespace FlacTags
