/*
 * Compares the old and new header sizes to choose between overwriting and rewriting, then derives
 * padding and file size from that choice.
 */
#include "WmaTags/AsfSavePlan.h"

#include "WmaTags/AsfObjects.h"

namespace WmaTags {

TAsfSavePlan PlanAsfSave(std::int64_t old_header_size, std::int64_t new_header_size, std::int64_t file_size) {
    TAsfSavePlan plan;
    if (old_header_size < kHeaderObjectHeadSize || new_header_size < kHeaderObjectHeadSize ||
        old_header_size > file_size)
        return plan;
    const std::int64_t gap = old_header_size - new_header_size;
    // A gap of 1 to 23 bytes cannot hold a padding object: old 5000 and new 4990 mean a rewrite,
    // while new 4900 stays in place with 100 bytes of padding.
    if (gap == 0 || gap >= kObjectHeaderSize) {
        plan.How = TAsfSavePlan::Route::InPlace;
        plan.Padding = gap;
    } else {
        plan.How = TAsfSavePlan::Route::Rewrite;
        plan.Padding = kRewritePadding;
    }
    plan.HeaderSize = new_header_size + plan.Padding;
    plan.NewFileSize = file_size - old_header_size + plan.HeaderSize;
    return plan;
}

Platform::TPaddingRoom AsfPaddingRoom(const TAsfSavePlan& plan, std::int64_t old_header_size, std::int64_t file_size) {
    if (plan.How != TAsfSavePlan::Route::Rewrite) return {};
    return {plan.HeaderSize - old_header_size, file_size - old_header_size, Platform::kNoPaddingLimit};
}

TAsfSavePlan PlanAsfSaveWithPadding(const TAsfSavePlan& plan, std::int64_t extra) {
    TAsfSavePlan grown = plan;
    // All three grow together, so the number of bytes behind the header stays the same.
    grown.Padding += extra;
    grown.HeaderSize += extra;
    grown.NewFileSize += extra;
    return grown;
}

}  // namespace WmaTags
