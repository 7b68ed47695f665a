#include "Id3v2Tags/Id3v2SavePlan.h"

#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Tag.h"

namespace Id3v2 {

TId3v2SavePlan PlanId3v2Save(std::uint64_t old_extent, std::uint64_t file_size, std::uint64_t frames_size,
                             std::uint32_t default_padding) {
    using Route = TId3v2SavePlan::Route;
    // A size the 28-bit field cannot hold is refused rather than cut.
    if (frames_size < 10 || frames_size - 10 > kLargestSyncsafe) return {Route::Refuse, 0, ResultOtherFailure};
    // A header that claims more bytes than the file has would make the whole
    // file count as tag, and a rewrite would drop the audio.
    if (old_extent > file_size) return {Route::Refuse, 0, ResultBadStructure};
    if (old_extent > 0 && frames_size <= old_extent)
        return {Route::InPlace, static_cast<std::uint32_t>(old_extent - frames_size), ResultOk};
    if (frames_size - 10 + default_padding > kLargestSyncsafe) return {Route::Refuse, 0, ResultOtherFailure};
    return {Route::Rewrite, default_padding, ResultOk};
}

}  // namespace Id3v2
