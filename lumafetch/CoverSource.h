// Where lumafetch takes the cover from: MediaInfo first; when it gives no
// cover, or a picture block cut short, the project's own readers
// (CoverReader.h), whose picture then counts as if MediaInfo had given it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "CoverData.h"

namespace Lumafetch {

// How long MediaInfo may take over one file before the run goes on without
// it: 10 seconds, and one more for every 100 MiB of the file (a reader that
// walks a large file on a slow disk), at most 60. A sound file takes
// MediaInfo milliseconds; a file that catches its parser in a loop would
// stop a batch for ever.
std::chrono::milliseconds MediaInfoTimeLimit(std::int64_t file_size);

struct TFoundCover {
    // None when neither MediaInfo nor the own readers give a cover.
    // Incomplete is set only when MediaInfo's picture is cut and the own
    // readers find none either.
    std::optional<TCover> Cover;
    // When not empty: why MediaInfo gave no answer (it ran out of time or
    // failed on the file), for an error line; the cover is then the own
    // readers'.
    std::string MediaInfoTrouble;
};

// The cover of the file at the path. MediaInfo is asked apart from the run
// (Platform/TimeBound.h) within MediaInfoTimeLimit.
TFoundCover FindCover(const std::string& source_path);

}  // namespace Lumafetch
