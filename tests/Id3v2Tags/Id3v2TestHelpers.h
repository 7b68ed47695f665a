// Helpers of the ID3v2 tests: hand-made old tags to be replaced, and the
// chunks and containers of WAV, RF64 and AIFF files that carry them.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "Id3v2Tags/Id3v2Tag.h"
#include "support/Bytes.h"
#include "support/TestSupport.h"

namespace id3test {

inline const std::string kTitle = "Morning \xC3\xA9t\xC3\xA9 \xF0\x9D\x84\x9E";  // "Morning été 𝄞"

// A tags file of type id3v2 (UTF-8 with byte-order mark) in dir, with every
// value the branch writes and the cover named.
std::string WriteTagsFile(const test::TempDir& dir, const std::string& cover, const std::string& title = kTitle);

// The non-empty lines of text.
std::set<std::string> Lines(const std::string& text);

// The ID3 frames mutagen reads from an audio file, one line each (show_tags.py).
std::set<std::string> MutagenFrames(const std::string& path);

// Three frames: title, artist and a comment.
void FillTag(Id3v2::TID3v2Tag& tag, const std::string& title = "Morning Tone");

// The bytes SaveToStream gives for the tag with the given padding.
test::Bytes Serialised(Id3v2::TID3v2Tag& tag, std::uint32_t padding);

// A whole old-style tag: header, one ID3v2.3 text frame with id and ASCII
// text, then padding zero bytes. With footer (version 4 only) the footer
// flag is set and "3DI" footer follows.
test::Bytes OldTag(std::uint8_t version, const std::string& id, const std::string& text, std::uint32_t padding,
                   bool footer = false);

// A chunk: id, 32-bit size (little-endian, or big-endian for AIFF), data and,
// when the data is odd and pad is set, a zero pad byte.
test::Bytes Chunk(const std::string& id, const test::Bytes& data, bool big_endian = false, bool pad = true);

// A container file: magic, 32-bit size, form type, then body. The size is
// the real one (4 + body) unless given.
test::Bytes Container(const std::string& magic, const std::string& form, const test::Bytes& body,
                      bool big_endian = false, std::int64_t size = -1);
inline test::Bytes Wav(const test::Bytes& body, std::int64_t size = -1) {
    return Container("RIFF", "WAVE", body, false, size);
}
inline test::Bytes Aiff(const test::Bytes& body, const std::string& form = "AIFF") {
    return Container("FORM", form, body, true);
}

// An RF64 file with 0xFFFFFFFF at offset 4 and a ds64 chunk first: its RIFF
// size (the real one unless given) and data size.
test::Bytes Rf64(const test::Bytes& body, std::uint64_t data_size, std::int64_t riff_size = -1);

}  // namespace id3test
