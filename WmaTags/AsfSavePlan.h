// Where a new ASF header goes, decided from numbers alone: over the old
// header when a padding object can take up the difference (or none is
// left), otherwise at the start of a rewritten file with fresh padding.
#pragma once

#include <cstdint>

#include "Platform/SavePlan.h"

namespace WmaTags {

// Padding a rewrite puts behind the metadata, so that later saves fit.
inline constexpr std::int64_t kRewritePadding = 2048;

struct TAsfSavePlan {
    enum class Route { InPlace, Rewrite, Refuse };
    Route How = Route::Refuse;
    std::int64_t Padding = 0;      // size of the padding object that ends the header (0: none)
    std::int64_t HeaderSize = 0;   // of the new header, padding included
    std::int64_t NewFileSize = 0;  // the length of the file afterwards
};

// old_header_size: the header object in the file; new_header_size: the new
// one without padding; file_size: the file's length now. In place when the
// new header is as large as the old one, or smaller by at least the size of
// an object header (the padding object then fills the gap); otherwise a
// rewrite with kRewritePadding. Sizes that do not describe a file (a header
// larger than the file, a new header smaller than an empty one) refuse.
TAsfSavePlan PlanAsfSave(std::int64_t old_header_size, std::int64_t new_header_size, std::int64_t file_size);

// Where a rewrite's padding may grow (Platform's rule then picks the padding
// that moves the data object by whole blocks): the data behind the header
// moves by the header's growth, and the padding object has no limit short of
// the file's. Nothing grows for a plan written in place.
Platform::TPaddingRoom AsfPaddingRoom(const TAsfSavePlan& plan, std::int64_t old_header_size, std::int64_t file_size);

// The plan with extra more bytes of padding (the header and the file grow
// by as much).
TAsfSavePlan PlanAsfSaveWithPadding(const TAsfSavePlan& plan, std::int64_t extra);

}  // namespace WmaTags
