#include "CoverSource.h"

#include "CoverReader.h"
#include "MediaInfoDll.h"

namespace Lumafetch {

std::optional<TCover> FindCover(const std::string& source_path) {
    const std::string cover_data = GetCoverData(source_path);
    std::optional<TCover> cover;
    if (!cover_data.empty()) cover = ReadCover(cover_data);
    if (cover && cover->Incomplete.empty()) return cover;
    std::vector<std::uint8_t> own = ReadOwnCoverFile(source_path);
    if (!own.empty()) cover = CoverFromPicture(std::move(own));
    return cover;
}

}  // namespace Lumafetch
