#include <gtest/gtest.h>

#include "WmaTags/AsfSavePlan.h"

using WmaTags::PlanAsfSave;
using WmaTags::TAsfSavePlan;
using Route = TAsfSavePlan::Route;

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
        if (c.how == Route::Refuse) continue;
        EXPECT_EQ(plan.Padding, c.padding) << c.name;
        EXPECT_EQ(plan.HeaderSize, c.new_header + c.padding) << c.name;
        EXPECT_EQ(plan.NewFileSize, c.new_file_size) << c.name;
    }
}
