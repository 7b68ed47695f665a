// Where lumafetch takes the cover from: MediaInfo first; when it gives no
// cover, or a picture block cut short, the project's own readers
// (CoverReader.h), whose picture then counts as if MediaInfo had given it.
#pragma once

#include <optional>
#include <string>

#include "CoverData.h"

namespace Lumafetch {

// The cover of the file at the path; none when neither MediaInfo nor the own
// readers give one. Incomplete is set only when MediaInfo's picture is cut
// and the own readers find none either. Throws EFileInUse when MediaInfo
// gives no whole cover and the file is held so that it cannot be read.
std::optional<TCover> FindCover(const std::string& source_path);

}  // namespace Lumafetch
