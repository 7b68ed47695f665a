// Where a new item list goes, from numbers alone.
#include <gtest/gtest.h>

#include <functional>

#include "Mp4Tags/Mp4SavePlan.h"

using namespace Mp4Tags;
using Route = TMp4SavePlan::Route;
using Behind = TMp4SavePlan::FreeAfterMoov;

namespace {

// A moov of 10000 bytes whose udta holds a meta with a handler, an ilst of
// 1000 bytes and a free atom of 2000 behind it: the room is 3000 bytes.
TMp4PlanInput File(std::uint64_t item_list) {
    TMp4PlanInput in;
    in.MoovSize = 10000;
    in.UdtaFound = true;
    in.UdtaSize = 3100;
    in.MetaFound = true;
    in.MetaSize = 3045;  // header, version and flags, a 33-byte handler, ilst 1000, free 2000
    in.HdlrFound = true;
    in.RoomSize = 3000;
    in.ItemListSize = item_list;
    return in;
}

}  // namespace

TEST(Mp4SavePlan, InPlaceWhileTheListAndAFreeHeaderFitTheRoom) {
    const struct {
        std::uint64_t item_list;
        Route route;
        std::uint64_t free_body;
    } cases[] = {
        {1500, Route::InPlace, 1492},  // free atom of 1500 behind the list
        {2992, Route::InPlace, 0},     // exactly: an 8-byte free atom
        {2993, Route::Rebuild, 4088},  // no room for the free header
        {3000, Route::Rebuild, 4088}, {8, Route::InPlace, 2984},
    };
    for (const auto& c : cases) {
        const TMp4SavePlan plan = PlanMp4Save(File(c.item_list));
        EXPECT_EQ(plan.How, c.route) << c.item_list;
        EXPECT_EQ(plan.FreeBody, c.free_body) << c.item_list;
    }
}

TEST(Mp4SavePlan, RebuildGrowsEachContainerByTheSameAmount) {
    // 3000 - 3000 (old room) + 3000 + 8 + 4088 = 4096 more for each container.
    const TMp4SavePlan plan = PlanMp4Save(File(3000));
    ASSERT_EQ(plan.How, Route::Rebuild);
    EXPECT_EQ(plan.NewMetaSize, 3045u + 4096);
    EXPECT_EQ(plan.NewUdtaSize, 3100u + 4096);
    EXPECT_EQ(plan.NewMoovSize, 10000u + 4096);
    EXPECT_EQ(plan.Shift, 4096);
    EXPECT_FALSE(plan.AddHandler);
    EXPECT_EQ(plan.FreeBehindMoov, Behind::None);
}

TEST(Mp4SavePlan, MissingContainersAndHandlerAreAdded) {
    const std::uint64_t n = 100, items = n + 8 + 4088;
    const struct {
        const char* name;
        bool udta, meta, hdlr;
        std::uint64_t meta_size, udta_size, moov_size;
    } cases[] = {
        {"no udta", false, false, false, 12 + 33 + items, 20 + 33 + items, 10000 + 20 + 33 + items},
        {"udta without meta", true, false, false, 12 + 33 + items, 3100 + 12 + 33 + items, 10000 + 12 + 33 + items},
        {"meta without handler", true, true, false, 3045 - 3000 + 33 + items, 3100 - 3000 + 33 + items,
         10000 - 3000 + 33 + items},
    };
    for (const auto& c : cases) {
        TMp4PlanInput in = File(n);
        in.UdtaFound = c.udta;
        in.MetaFound = c.meta;
        in.HdlrFound = c.hdlr;
        if (!c.udta) in.UdtaSize = 0;
        if (!c.meta) in.MetaSize = 0, in.RoomSize = 0;
        if (!c.udta) in.MoovSize = 10000;
        const TMp4SavePlan plan = PlanMp4Save(in);
        ASSERT_EQ(plan.How, Route::Rebuild) << c.name;
        EXPECT_TRUE(plan.AddHandler) << c.name;
        EXPECT_EQ(plan.NewMetaSize, c.meta_size) << c.name;
        EXPECT_EQ(plan.NewUdtaSize, c.udta_size) << c.name;
        EXPECT_EQ(plan.NewMoovSize, c.moov_size) << c.name;
    }
}

TEST(Mp4SavePlan, FreeAtomBehindMoovTakesUpTheGrowthWhenItCan) {
    // The rebuild grows moov by 4096.
    const struct {
        std::uint64_t free_size;
        Behind behind;
        std::uint64_t new_free;
        std::int64_t shift;
    } cases[] = {
        {0, Behind::None, 0, 4096},   {10000, Behind::Shrink, 5904, 0},
        {4104, Behind::Shrink, 8, 0}, {4100, Behind::Drop, 0, -4},  // 4 bytes left cannot be an atom
        {4096, Behind::Drop, 0, 0},                                 // exactly used up
        {8, Behind::Drop, 0, 4088},
    };
    for (const auto& c : cases) {
        TMp4PlanInput in = File(3000);
        in.FreeAfterMoovSize = c.free_size;
        const TMp4SavePlan plan = PlanMp4Save(in);
        ASSERT_EQ(plan.How, Route::Rebuild) << c.free_size;
        EXPECT_EQ(plan.FreeBehindMoov, c.behind) << c.free_size;
        EXPECT_EQ(plan.NewFreeAfterMoovSize, c.new_free) << c.free_size;
        EXPECT_EQ(plan.Shift, c.shift) << c.free_size;
    }
}

TEST(Mp4SavePlan, Refusals) {
    const struct {
        const char* name;
        std::function<void(TMp4PlanInput&)> change;
        TMp4Result code;
    } cases[] = {
        {"no items", [](TMp4PlanInput& in) { in.ItemListSize = 0; }, Mp4ResultNoItems},
        {"item list past 32 bits", [](TMp4PlanInput& in) { in.ItemListSize = 0x100000000ull; }, Mp4ResultTooLarge},
        {"moov past 32 bits", [](TMp4PlanInput& in) { in.MoovSize = 0xFFFFF000ull; }, Mp4ResultTooLarge},
        {"fragments and moving media", [](TMp4PlanInput& in) { in.Fragmented = true; }, Mp4ResultFragmented},
    };
    for (const auto& c : cases) {
        TMp4PlanInput in = File(3000);
        c.change(in);
        const TMp4SavePlan plan = PlanMp4Save(in);
        EXPECT_EQ(plan.How, Route::Refuse) << c.name;
        EXPECT_EQ(plan.RefuseCode, c.code) << c.name;
    }
    // What does not move the media is fine in a fragmented file.
    TMp4PlanInput in = File(100);
    in.Fragmented = true;
    EXPECT_EQ(PlanMp4Save(in).How, Route::InPlace);
    in = File(3000);
    in.Fragmented = true;
    in.FreeAfterMoovSize = 20000;
    EXPECT_EQ(PlanMp4Save(in).How, Route::Rebuild);
    // A 64-bit moov header takes any size.
    in = File(3000);
    in.MoovSize = 0xFFFFF000ull;
    in.MoovHeaderLength = 16;
    EXPECT_EQ(PlanMp4Save(in).How, Route::Rebuild);
}
