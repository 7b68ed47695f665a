// lumafetch's own reading of the cover, for files whose cover MediaInfo does
// not give whole: one dispatcher that picks the format's reader
// (CoverReaders.h) by the file's first bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Stream.h"

namespace Lumafetch {

// The image of the file's front cover (picture type 3), else of its first
// picture; empty when the readers find none whole. Reads only the metadata:
// the tag at the start or end of the file, or the container's header
// structures. Never throws for what the stream holds.
std::vector<std::uint8_t> ReadOwnCover(Platform::TStream& file);
// The same for the file at the path, opened for reading beside any holder
// the system lets in (a player that has it open); empty when it cannot be
// opened, except that a file held against even that throws EFileInUse.
std::vector<std::uint8_t> ReadOwnCoverFile(const std::string& path);

}  // namespace Lumafetch
