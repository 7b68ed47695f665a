/*
 * Finds one cover by two routes: MediaInfo's text, under a time limit that grows with the file
 * size, then lumafetch's own readers when that gives nothing or a cut picture. A timeout or
 * failure of MediaInfo is recorded beside the cover and does not stop the search.
 */
#include "CoverSource.h"

#include <algorithm>
#include <exception>

#include "CoverReader.h"
#include "MediaInfoDll.h"
#include "Platform/FileStream.h"
#include "Platform/TimeBound.h"

namespace Lumafetch {

namespace {

std::int64_t FileSizeOrZero(const std::string& path) {
    try {
        Platform::TFileStream file(path, Platform::FileOpenMode::ReadBeside);
        return file.Size();
    } catch (const std::exception&) {
        // A size of 0 leads to the shortest limit, 10 seconds.
        return 0;
    }
}

// MediaInfo's cover text, or an empty one with the reason it gave none.
std::string AskMediaInfo(const std::string& source_path, std::string& trouble) {
    const std::chrono::milliseconds limit = MediaInfoTimeLimit(FileSizeOrZero(source_path));
    // The path is captured by copy, so the call does not depend on this function's argument
    // staying alive.
    const Platform::TBoundedAnswer answer =
        Platform::RunWithTimeLimit([source_path] { return GetCoverData(source_path); }, limit);
    switch (answer.End) {
    case Platform::TBoundedEnd::Answered:
        return answer.Text;
    case Platform::TBoundedEnd::TimedOut:
        trouble = "MediaInfo did not finish reading the file within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                  " seconds; the cover is read without it.";
        return {};
    case Platform::TBoundedEnd::Failed:
        break;
    }
    trouble = "MediaInfo failed on the file; the cover is read without it.";
    return {};
}

}  // namespace

std::chrono::milliseconds MediaInfoTimeLimit(std::int64_t file_size) {
    constexpr std::int64_t kStep = std::int64_t{100} << 20;
    // 350 MiB gives 10 + 3 = 13 seconds; the cap of 60 is reached at 5000 MiB.
    const std::int64_t seconds = std::min<std::int64_t>(10 + std::max<std::int64_t>(file_size, 0) / kStep, 60);
    return std::chrono::seconds(seconds);
}

TFoundCover FindCover(const std::string& source_path) {
    TFoundCover found;
    const std::string cover_data = AskMediaInfo(source_path, found.MediaInfoTrouble);
    std::optional<TCover>& cover = found.Cover;
    if (!cover_data.empty()) cover = ReadCover(cover_data);
    if (cover && cover->Incomplete.empty()) return found;
    std::vector<std::uint8_t> own = ReadOwnCoverFile(source_path);
    // When this reading finds nothing, an incomplete cover stays in place, so its reason reaches
    // the caller.
    if (!own.empty()) cover = CoverFromPicture(std::move(own));
    return found;
}

}  // namespace Lumafetch
