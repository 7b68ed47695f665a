// Where a new item list goes, from numbers alone.
#include <gtest/gtest.h>

#include <functional>

#include "Mp4Tags/Mp4SavePlan.h"
#include "Platform/SharedBlocks.h"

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

TEST(Mp4SavePlan, MissingContainersHandlerAndVersionAreAdded) {
    const std::uint64_t n = 100, items = n + 8 + 4088;
    const struct {
        const char* name;
        bool udta, meta, hdlr, without_version;
        std::uint64_t meta_size, udta_size, moov_size;
    } cases[] = {
        {"no udta", false, false, false, false, 12 + 33 + items, 20 + 33 + items, 10000 + 20 + 33 + items},
        {"udta without meta", true, false, false, false, 12 + 33 + items, 3100 + 12 + 33 + items,
         10000 + 12 + 33 + items},
        {"meta without handler", true, true, false, false, 3045 - 3000 + 33 + items, 3100 - 3000 + 33 + items,
         10000 - 3000 + 33 + items},
        // The older meta form: the list would fit its room, but readers find
        // it only behind version and flags.
        {"meta without version and flags", true, true, true, true, 3045 - 3000 + 4 + items, 3100 - 3000 + 4 + items,
         10000 - 3000 + 4 + items},
    };
    for (const auto& c : cases) {
        TMp4PlanInput in = File(n);
        in.UdtaFound = c.udta;
        in.MetaFound = c.meta;
        in.HdlrFound = c.hdlr;
        in.MetaWithoutVersion = c.without_version;
        if (!c.udta) in.UdtaSize = 0;
        if (!c.meta) in.MetaSize = 0, in.RoomSize = 0;
        if (!c.udta) in.MoovSize = 10000;
        const TMp4SavePlan plan = PlanMp4Save(in);
        ASSERT_EQ(plan.How, Route::Rebuild) << c.name;
        EXPECT_EQ(plan.AddHandler, !c.hdlr) << c.name;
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
    };
    for (const auto& c : cases) {
        TMp4PlanInput in = File(3000);
        c.change(in);
        const TMp4SavePlan plan = PlanMp4Save(in);
        EXPECT_EQ(plan.How, Route::Refuse) << c.name;
        EXPECT_EQ(plan.RefuseCode, c.code) << c.name;
    }
    // A 64-bit moov header takes any size.
    TMp4PlanInput in = File(3000);
    in.MoovSize = 0xFFFFF000ull;
    in.MoovHeaderLength = 16;
    EXPECT_EQ(PlanMp4Save(in).How, Route::Rebuild);
}

// Where the kernel shares blocks, a rebuild that moves the media grows the
// free atom behind the items by less than a block so that the media moves
// by whole blocks; everywhere else the plan stays as it was.
// The plan the save route carries out where the kernel shares blocks: the
// padding of the platform's rule for the plan's room, turned into sizes.
TMp4SavePlan OnBlocks(const TMp4PlanInput& in, const TMp4SavePlan& plan, std::int64_t block, std::uint64_t moved,
                      std::uint64_t offsets32_end) {
    const Platform::TPaddingRoom room = Mp4Tags::Mp4PaddingRoom(plan, moved, offsets32_end);
    return Mp4Tags::PlanMp4SaveWithPadding(in, plan, Platform::PaddingForSharedBlocks(room, block));
}

TEST(Mp4SavePlan, OnSharedBlocksTheMediaMovesByWholeBlocks) {
    constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
    const std::uint64_t kLarge = 50'000'000;  // bytes that move
    const struct {
        const char* name;
        std::function<void(TMp4PlanInput&)> change;
        std::int64_t block;
        std::uint64_t moved, offsets32_end;
        std::int64_t shift;  // of the plan that comes back; equal to the first plan's where nothing grows
    } cases[] = {
        // File(3100) moves the media by 4196 bytes.
        {"kernel copies", nullptr, 0, kLarge, kLarge, 4196},
        {"blocks of 4 KiB", nullptr, 4096, kLarge, kLarge, 8192},
        {"blocks of 64 KiB", nullptr, 65536, kLarge, kLarge, 65536},
        {"less than a block moves", nullptr, 4096, 4095, 4095, 4196},
        {"exactly a block moves", nullptr, 4096, 4096, 4096, 8192},
        {"a dropped free atom behind moov", [](TMp4PlanInput& in) { in.FreeAfterMoovSize = 200; }, 4096, kLarge, kLarge,
         4096},
        {"a dropped free atom that leaves a shift back", [](TMp4PlanInput& in) { in.FreeAfterMoovSize = 4200; }, 4096,
         kLarge, kLarge, 0},
        {"32-bit offsets that the grown shift would overflow", nullptr, 4096, kLarge, kMax32 - 5000, 4196},
        {"64-bit offsets only", nullptr, 4096, kLarge, 0, 8192},
        {"a 32-bit moov the padding would overflow", [](TMp4PlanInput& in) { in.MoovSize = kMax32 - 4196 - 100; }, 4096,
         kLarge, 0, 4196},
        {"a 64-bit moov", [](TMp4PlanInput& in) { in.MoovSize = kMax32 - 4196 - 100, in.MoovHeaderLength = 16; }, 4096,
         kLarge, 0, 8192},
    };
    for (const auto& c : cases) {
        TMp4PlanInput in = File(3100);
        if (c.change) c.change(in);
        const TMp4SavePlan plan = PlanMp4Save(in);
        ASSERT_EQ(plan.How, Route::Rebuild) << c.name;
        const TMp4SavePlan on_blocks = OnBlocks(in, plan, c.block, c.moved, c.offsets32_end);
        EXPECT_EQ(on_blocks.How, Route::Rebuild) << c.name;
        EXPECT_EQ(on_blocks.Shift, c.shift) << c.name;
        // Every container and the free atom behind the items grow by the same amount.
        const std::uint64_t grown = static_cast<std::uint64_t>(on_blocks.Shift - plan.Shift);
        EXPECT_EQ(on_blocks.FreeBody, plan.FreeBody + grown) << c.name;
        EXPECT_EQ(on_blocks.NewMetaSize, plan.NewMetaSize + grown) << c.name;
        EXPECT_EQ(on_blocks.NewUdtaSize, plan.NewUdtaSize + grown) << c.name;
        EXPECT_EQ(on_blocks.NewMoovSize, plan.NewMoovSize + grown) << c.name;
        if (grown > 0) EXPECT_LT(grown, static_cast<std::uint64_t>(c.block)) << c.name;
    }
    // Nothing moves: in place, or a free atom behind moov that takes the growth.
    const TMp4SavePlan in_place = PlanMp4Save(File(100));
    EXPECT_EQ(OnBlocks(File(100), in_place, 4096, kLarge, 0).FreeBody, in_place.FreeBody);
    TMp4PlanInput roomy = File(3100);
    roomy.FreeAfterMoovSize = 20000;
    const TMp4SavePlan kept = PlanMp4Save(roomy);
    ASSERT_EQ(kept.Shift, 0);
    EXPECT_EQ(OnBlocks(roomy, kept, 4096, kLarge, 0).NewMoovSize, kept.NewMoovSize);
}
