// The save plan of Ogg FLAC, from numbers alone: in place only when the new
// header pages and a padding packet take exactly the old header pages'
// bytes, the padding that makes them so, and how far the audio pages'
// numbers move.
#include <gtest/gtest.h>

#include "FlacTags/OggFlacSavePlan.h"

using FlacTags::PlanOggFlacSave;
using FlacTags::TOggFlacLayout;
using FlacTags::TOggFlacNewHeader;

TEST(OggFlacSavePlan, InPlaceOnlyWhenAPaddingPacketFillsTheOldPagesExactly) {
    // A padding packet of g bytes (up to 255 * 17) takes one page of 27 + g / 255 + 1 + g bytes.
    struct Case {
        const char* what;
        std::int64_t old_bytes, new_bytes, fresh;
        bool in_place;
        std::int64_t padding;
        std::int64_t pages_size;
    } cases[] = {
        {"the smallest padding packet fills the gap", 133, 100, 4092, true, 1, 133},
        {"a larger one does", 1000, 100, 4092, true, 869 - 4, 1000},  // 27 + 4 + 869 = 900
        {"the new pages leave less room than the smallest packet", 132, 100, 4092, false, 4092, 100 + 4096 + 17 + 27},
        {"the new pages outgrow the old ones", 100, 400, 4092, false, 4092, 400 + 4096 + 17 + 27},
        // Packets of 254 and 255 bytes take 282 and 284 bytes of page: 283 cannot be made.
        {"no packet size gives the gap", 100 + 283, 100, 4092, false, 4092, 100 + 4096 + 17 + 27},
        {"the gap a rewrite's padding leaves", 100 + 27 + 17 + 4096, 100, 4092, true, 4092, 100 + 27 + 17 + 4096},
        {"a gap past a rewrite's padding", 100 + 27 + 17 + 4097, 100, 4092, false, 4092, 100 + 27 + 17 + 4096},
        {"padding of a single byte at most", 133, 100, 1, true, 1, 133},
        {"no room for padding when none is wanted", 133, 100, 0, false, 0, 100 + 28 + 4},
        {"a padding of many pages in a rewrite", 50, 100, 10000, false, 10000,
         100 + 2 * (27 + 17 + 4335) + 27 + 6 + 1334},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan =
            PlanOggFlacSave(TOggFlacLayout{c.old_bytes, 0, 3}, TOggFlacNewHeader{c.new_bytes, 2, c.fresh});
        EXPECT_FALSE(plan.Refused);
        EXPECT_EQ(plan.InPlace, c.in_place);
        EXPECT_EQ(plan.Padding, c.padding);
        EXPECT_EQ(plan.PagesSize, c.pages_size);
        if (plan.InPlace) EXPECT_EQ(plan.PagesSize, c.old_bytes);
    }
}

// Pages that fill the old bytes exactly but are fewer or more than the old
// ones would move every audio page's number: a rewrite, with fresh padding.
TEST(OggFlacSavePlan, TheSameBytesInAnotherNumberOfPagesAreRewritten) {
    for (const std::uint32_t last_header : {2u, 4u}) {
        SCOPED_TRACE(last_header);
        const auto plan = PlanOggFlacSave(TOggFlacLayout{133, 0, last_header}, TOggFlacNewHeader{100, 2, 4092});
        EXPECT_FALSE(plan.InPlace);
        EXPECT_EQ(plan.Padding, 4092);
        EXPECT_EQ(plan.Shift, 0 + 3 - static_cast<std::int64_t>(last_header));
    }
}

TEST(OggFlacSavePlan, AudioPagesMoveByTheChangeInHeaderPages) {
    struct Case {
        const char* what;
        std::uint32_t first, last_header;
        std::int64_t pages, fresh;
        std::int64_t page_count, shift;
    } cases[] = {
        {"as many pages as before", 0, 3, 2, 4092, 3, 0},
        {"two more pages", 0, 3, 4, 4092, 5, 2},
        {"fewer pages", 0, 6, 1, 4092, 2, -4},
        {"a first page not numbered 0", 5, 8, 2, 4092, 3, 0},
        {"a padding packet over three pages", 0, 3, 2, 10000, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan =
            PlanOggFlacSave(TOggFlacLayout{1, c.first, c.last_header}, TOggFlacNewHeader{500, c.pages, c.fresh});
        EXPECT_FALSE(plan.InPlace);
        EXPECT_EQ(plan.PageCount, c.page_count);
        EXPECT_EQ(plan.Shift, c.shift);
    }
}

TEST(OggFlacSavePlan, PaddingPastItsLengthFieldIsRefused) {
    EXPECT_TRUE(PlanOggFlacSave(TOggFlacLayout{100, 0, 1}, TOggFlacNewHeader{50, 1, 1 << 24}).Refused);
    EXPECT_TRUE(PlanOggFlacSave(TOggFlacLayout{100, 0, 1}, TOggFlacNewHeader{50, 1, -1}).Refused);
    EXPECT_FALSE(PlanOggFlacSave(TOggFlacLayout{100, 0, 1}, TOggFlacNewHeader{50, 1, (1 << 24) - 1}).Refused);
}
