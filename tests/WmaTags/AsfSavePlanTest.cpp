/*
 * Checks the arithmetic that decides how a changed ASF header gets into its file: in place, by a
 * rewrite, or not at all. PlanAsfSave works on three sizes alone, so the tables need no files. The
 * second test feeds its plan through AsfPaddingRoom and PaddingForSharedBlocks into
 * PlanAsfSaveWithPadding, which may add padding to a rewrite but must leave the route as it was.
 */
#include <gtest/gtest.h>

#include "Platform/SharedBlocks.h"
#include "WmaTags/AsfSavePlan.h"

using WmaTags::PlanAsfSave;
using WmaTags::TAsfSavePlan;
using Route = TAsfSavePlan::Route;

// A gap can be closed in place if it is zero or at least 24 bytes, the size of an empty padding
// object. From 5000 to 4976 leaves 24 and fits; to 4977 leaves 23, which no object can fill, so
// the file is rewritten with 2048 bytes of fresh padding. Headers under 30 bytes, or an old header
// larger than the file, are refused.
TEST(AsfSavePlan, InPlaceOnlyWhenPaddingCanFillTheGap) {
    const struct {
        const char* name;
        std::int64_t old_header, new_header, file_size;
        Route how;
        std::int64_t padding, new_file_size;
    } cases[] = {
        {"same size, no padding", 5000, 5000, 90000, Route::InPlace, 0, 90000},
        {"smaller by an object header", 5000, 4976, 90000, Route::InPlace, 24, 90000},
        {"much smaller", 5000, 1000, 90000, Route::InPlace, 4000, 90000},
        {"smaller by less than an object header", 5000, 4977, 90000, Route::Rewrite, 2048, 90000 - 5000 + 4977 + 2048},
        {"smaller by one byte", 5000, 4999, 90000, Route::Rewrite, 2048, 90000 - 5000 + 4999 + 2048},
        {"larger", 5000, 5001, 90000, Route::Rewrite, 2048, 90000 + 1 + 2048},
        {"header is the whole file", 5000, 4000, 5000, Route::InPlace, 1000, 5000},
        {"old header larger than the file", 5000, 4000, 4999, Route::Refuse, 0, 0},
        {"new header smaller than its fixed part", 5000, 29, 90000, Route::Refuse, 0, 0},
        {"old header smaller than its fixed part", 29, 100, 90000, Route::Refuse, 0, 0},
    };
    for (const auto& c : cases) {
        const TAsfSavePlan plan = PlanAsfSave(c.old_header, c.new_header, c.file_size);
        EXPECT_EQ(plan.How, c.how) << c.name;
        // A refused plan is judged by its route alone; the zeros in the table are placeholders.
        if (c.how == Route::Refuse) continue;
        EXPECT_EQ(plan.Padding, c.padding) << c.name;
        EXPECT_EQ(plan.HeaderSize, c.new_header + c.padding) << c.name;
        EXPECT_EQ(plan.NewFileSize, c.new_file_size) << c.name;
    }
}

// Where the kernel shares blocks, a rewrite pads the header so that the
// data object moves by whole blocks; elsewhere the plan stays as it was.
TEST(AsfSavePlan, OnSharedBlocksTheDataMovesByWholeBlocks) {
    // With 64 KiB blocks the data would move by 3048, so 65536 - 3048 = 62488 bytes are added to
    // the usual 2048. From 5000 to 7048 + 2048 is already a shift of 4096 and gets nothing extra.
    // With less than one block of data behind the header there is nothing to share, and an
    // in-place save does not move the data.
    const struct {
        const char* name;
        std::int64_t old_header, new_header, file_size, block;
        std::int64_t padding;
    } cases[] = {
        // A header of 5000 that grows to 6000 + 2048 moves the data by 3048.
        {"kernel copies", 5000, 6000, 900000, 0, 2048},
        {"blocks of 4 KiB", 5000, 6000, 900000, 4096, 2048 + 1048},
        {"blocks of 64 KiB", 5000, 6000, 900000, 65536, 2048 + 65536 - 3048},
        {"a shift of whole blocks already", 5000, 7048, 900000, 4096, 2048},
        {"less than a block of data", 5000, 6000, 5000 + 4095, 4096, 2048},
        {"exactly a block of data", 5000, 6000, 5000 + 4096, 4096, 2048 + 1048},
        {"in place", 5000, 4000, 900000, 4096, 1000},
    };
    for (const auto& c : cases) {
        const TAsfSavePlan plan = PlanAsfSave(c.old_header, c.new_header, c.file_size);
        // The padding of the platform's rule for the plan's room, turned into sizes.
        const std::int64_t extra =
            Platform::PaddingForSharedBlocks(WmaTags::AsfPaddingRoom(plan, c.old_header, c.file_size), c.block);
        const TAsfSavePlan on_blocks = WmaTags::PlanAsfSaveWithPadding(plan, extra);
        EXPECT_EQ(on_blocks.How, plan.How) << c.name;
        EXPECT_EQ(on_blocks.Padding, c.padding) << c.name;
        EXPECT_EQ(on_blocks.HeaderSize, c.new_header + c.padding) << c.name;
        EXPECT_EQ(on_blocks.NewFileSize, c.file_size - c.old_header + c.new_header + c.padding) << c.name;
        // Checked just where padding was added. The test on the block size also keeps the
        // remainder from dividing by zero in the case with block 0.
        if (c.block > 1 && on_blocks.Padding != plan.Padding)
            EXPECT_EQ((on_blocks.HeaderSize - c.old_header) % c.block, 0) << c.name;
    }
}
