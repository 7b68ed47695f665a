// Helpers of the ID3v2 tests: hand-made old tags to be replaced.
#pragma once

#include <cstdint>
#include <string>

#include "support/Bytes.h"

namespace id3test {

// A whole old-style tag: header, one ID3v2.3 text frame with id and ASCII
// text, then padding zero bytes. With footer (version 4 only) the footer
// flag is set and "3DI" footer follows.
test::Bytes OldTag(std::uint8_t version, const std::string& id, const std::string& text, std::uint32_t padding,
                   bool footer = false);

}  // namespace id3test
