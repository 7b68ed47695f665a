// Width and height of a PNG picture, read from its header chunk.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Stream.h"

namespace ImgSize {

// Checks the PNG signature at the start of the stream and reads the low 16
// bits of the header chunk's width (offset 16) and height (offset 20); the
// chunk type is not checked, and a dimension of 65536 or more is reported
// modulo 65536. On success stores both and returns true; otherwise (wrong
// signature, fewer than 24 bytes) leaves both untouched and returns false.
bool ScanPNGSize(Platform::TStream& stream, std::uint16_t& width, std::uint16_t& height);

// Opens the file for reading (others may read) and scans it as above.
// Throws Platform::EFOpenError when the file cannot be opened.
void GetPNGSize(const std::string& path, std::uint16_t& width, std::uint16_t& height);

}  // namespace ImgSize
