// Where a new comment header goes, from numbers alone.
#include <gtest/gtest.h>

#include "OggTags/OggPage.h"
#include "OggTags/OggSavePlan.h"

namespace {

using OggTags::TOggCodec;

std::int64_t PagesFor(std::int64_t comment, std::int64_t setup, bool open) {
    return OggTags::LaidOutSize(OggTags::LayOutPackets(comment, setup, open));
}

TEST(OggSavePlan, InPlaceOnlyWhenTheNewPagesFillTheOldOnesExactly) {
    const struct {
        const char* what;
        TOggCodec codec;
        std::int64_t old_bytes;
        std::uint32_t last_header_sequence;
        std::int64_t comment, setup;
        bool setup_open;
        std::int64_t max_padding;
        bool in_place;
        std::int64_t padding, page_count, shift;
        bool other_pages_between = false;  // pages of another stream lie among the old header pages
    } cases[] = {
        {"Opus, same size", TOggCodec::Opus, PagesFor(300, 0, true), 1, 300, 0, true, 2048, true, 0, 1, 0},
        {"Opus, one byte less: no padding for Opus", TOggCodec::Opus, PagesFor(300, 0, true), 1, 299, 0, true, 2048,
         false, 0, 1, 0},
        {"Opus, one page more", TOggCodec::Opus, PagesFor(300, 0, true), 1, 5000, 0, true, 2048, false, 0, 2, 1},
        {"Opus, two old pages become one", TOggCodec::Opus, PagesFor(5000, 0, true), 2, 300, 0, true, 2048, false, 0, 1,
         -1},
        // The same bytes in one page where there were two: the later pages
        // would need new numbers, so the file is rewritten.
        {"Opus, the same bytes in fewer pages", TOggCodec::Opus, PagesFor(327, 0, true), 2, 327, 0, true, 2048, false,
         0, 1, -1},
        {"Vorbis, smaller: padded to the old size", TOggCodec::Vorbis, PagesFor(1100, 3000, false), 1, 1000, 3000,
         false, 2048, true, 100, 1, 0},
        {"Vorbis, smaller with the setup left open", TOggCodec::Vorbis, PagesFor(6000, 2550, true), 2, 5000, 2550, true,
         2048, true, 1000, 2, 0},
        {"Vorbis, same size", TOggCodec::Vorbis, PagesFor(1000, 3000, false), 1, 1000, 3000, false, 2048, true, 0, 1,
         0},
        // Sizes jump by 2 where a packet reaches 255 bytes (a 0 lacing value
        // closes it), so 283 bytes cannot be reached.
        {"Vorbis, the old size cannot be reached", TOggCodec::Vorbis, 283, 1, 200, 0, true, 2048, false, 0, 1, 0},
        {"Vorbis, more padding than allowed", TOggCodec::Vorbis, PagesFor(3000, 100, false), 1, 500, 100, false, 2048,
         false, 0, 1, 0},
        {"Vorbis, padding limit lowered", TOggCodec::Vorbis, PagesFor(1100, 3000, false), 1, 1000, 3000, false, 99,
         false, 0, 1, 0},
        {"Vorbis, larger", TOggCodec::Vorbis, PagesFor(1000, 3000, false), 1, 9000, 3000, false, 2048, false, 0, 3, 2},
        // The new pages would be written over the other stream's.
        {"Opus, same size, another stream's page among the old ones", TOggCodec::Opus, PagesFor(300, 0, true), 1, 300,
         0, true, 2048, false, 0, 1, 0, true},
        {"Vorbis, same size, another stream's page among the old ones", TOggCodec::Vorbis, PagesFor(1000, 3000, false),
         1, 1000, 3000, false, 2048, false, 0, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OggTags::TOggHeaderLayout layout{c.codec, c.old_bytes, 0, c.last_header_sequence, c.other_pages_between};
        const OggTags::TOggNewHeader header{c.comment, c.setup, c.setup_open, c.max_padding};
        const auto plan = OggTags::PlanOggSave(layout, header);
        EXPECT_EQ(plan.InPlace, c.in_place);
        EXPECT_EQ(plan.Padding, c.padding);
        EXPECT_EQ(plan.PageCount, c.page_count);
        EXPECT_EQ(plan.Shift, c.shift);
        EXPECT_EQ(plan.PagesSize, PagesFor(c.comment + c.padding, c.codec == TOggCodec::Vorbis ? c.setup : 0,
                                           c.codec == TOggCodec::Opus || c.setup_open));
        if (c.in_place) EXPECT_EQ(plan.PagesSize, c.old_bytes);
    }
}

// The identification page need not be page 0: the new pages follow its
// number, and the later pages move by the difference to the old last one.
TEST(OggSavePlan, ShiftFollowsTheIdentificationPageNumber) {
    const OggTags::TOggHeaderLayout layout{TOggCodec::Opus, PagesFor(300, 0, true), 40, 43};
    const auto plan = OggTags::PlanOggSave(layout, {9000, 0, true, 2048});
    EXPECT_EQ(plan.PageCount, 3);
    EXPECT_EQ(plan.Shift, 40 + 3 - 43);
}

}  // namespace
