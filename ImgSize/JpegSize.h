// Width and height of a JPEG picture, read from its first baseline (SOF0) or
// extended sequential (SOF1) frame header without decoding the image.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Stream.h"

namespace ImgSize {

// Scans the marker segments from the stream's current position (which must
// be the start of the picture). On success stores width and height and
// returns true; otherwise (no start-of-image mark, a progressive or other
// frame type, a cut or corrupt file) leaves both untouched and returns false.
bool ScanJPEGSize(Platform::TStream& stream, std::uint16_t& width, std::uint16_t& height);

// Opens the file for reading (others may read) and scans it as above.
// Throws Platform::EFOpenError when the file cannot be opened.
void GetJPEGSize(const std::string& path, std::uint16_t& width, std::uint16_t& height);

}  // namespace ImgSize
