// Where a new tag goes, as numbers: in place over the old tag, a rewrite
// with fresh padding, or a refusal with its code.
#include "Id3v2Tags/Id3v2SavePlan.h"

#include <gtest/gtest.h>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Tag.h"

namespace {

using Id3v2::TId3v2SavePlan;
using Route = TId3v2SavePlan::Route;

TEST(Id3v2SavePlan, Table) {
    // The size field leaves out the ten header bytes, so a tag can take 268435455 + 10 = 268435465
    // bytes. Writing kMost - 100 with 4096 bytes of padding would end 3996 past that, hence the
    // refusal; over an old tag of kMost bytes no padding is added and the limit is met exactly.
    constexpr std::uint64_t kMost = Id3v2::kLargestSyncsafe + 10;  // largest tag, header included
    const struct {
        const char* name;
        // An old_extent of 0 stands for no tag. frames_size is set against old_extent directly, so
        // it includes the tag header: 600 - 500 leaves 100 for padding.
        std::uint64_t old_extent, file_size, frames_size;
        Route how;
        std::uint32_t padding;
        int refusal;
    } cases[] = {
        {"no tag: rewrite with fresh padding", 0, 1000, 500, Route::Rewrite, 4096, 0},
        {"empty file", 0, 0, 500, Route::Rewrite, 4096, 0},
        {"fits exactly", 600, 1000, 600, Route::InPlace, 0, 0},
        {"fits with room: the rest is padding", 600, 1000, 500, Route::InPlace, 100, 0},
        {"the whole file is tag", 1000, 1000, 500, Route::InPlace, 500, 0},
        {"one byte too large: rewrite", 600, 1000, 601, Route::Rewrite, 4096, 0},
        {"tag claims more than the file has", 1001, 1000, 500, Route::Refuse, 0, Id3v2::ResultBadStructure},
        {"frames too large for the size field", 0, 1000, kMost + 1, Route::Refuse, 0, Id3v2::ResultOtherFailure},
        {"fresh padding would pass the size field", 0, 1000, kMost - 100, Route::Refuse, 0, Id3v2::ResultOtherFailure},
        {"the largest tag still fits its old space", kMost, kMost, kMost, Route::InPlace, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TId3v2SavePlan plan = Id3v2::PlanId3v2Save(c.old_extent, c.file_size, c.frames_size, 4096);
        EXPECT_EQ(plan.How, c.how);
        // Padding is compared only for the routes that write; the 0 in the refusal rows is a
        // filler.
        if (c.how != Route::Refuse) EXPECT_EQ(plan.Padding, c.padding);
        if (c.how == Route::Refuse) EXPECT_EQ(plan.Refusal, c.refusal);
    }
}

}  // namespace
