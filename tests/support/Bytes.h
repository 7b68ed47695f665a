// Byte vectors in tests: hex text both ways, joining, text as bytes, and
// the tag blocks that files of several formats carry (an ID3v2 header in
// front, a 128-byte ID3v1 block at the end).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

using Bytes = std::vector<std::uint8_t>;

// "01 FF FE" for {1, 0xFF, 0xFE}.
std::string Hex(const Bytes& bytes);
// The reverse of Hex; spaces are ignored.
Bytes FromHex(const std::string& hex);
// a followed by b.
Bytes Concat(Bytes a, const Bytes& b);
// The characters of text as bytes, as they are (no terminator).
Bytes TextBytes(const std::string& text);

// A ten-byte ID3v2 header: "ID3", version, revision 0, flags and the body
// size in syncsafe form.
Bytes Id3v2Header(std::uint8_t version, std::uint8_t flags, std::uint32_t body_size);
// A 128-byte ID3v1 block with the given title and genre 12.
Bytes Id3v1Block(const std::string& title);

}  // namespace test
