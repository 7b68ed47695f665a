// Helpers of the ID3v2 tests: bytes as hex text, and hand-made tags.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace id3test {

// "01 FF FE" for {1, 0xFF, 0xFE}.
std::string Hex(const std::vector<std::uint8_t>& bytes);
// The reverse of Hex; spaces are ignored.
std::vector<std::uint8_t> FromHex(const std::string& hex);
std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b);

// An ID3v2 tag header with the given version, flags and body size (syncsafe).
std::vector<std::uint8_t> TagHeader(std::uint8_t version, std::uint8_t flags, std::uint32_t body_size);
// A whole old-style tag: header, one ID3v2.3 text frame with id and ASCII
// text, then padding zero bytes. With footer (version 4 only) the footer
// flag is set and "3DI" footer follows.
std::vector<std::uint8_t> OldTag(std::uint8_t version, const std::string& id, const std::string& text,
                                 std::uint32_t padding, bool footer = false);

// A 128-byte ID3v1 block with the given title.
std::vector<std::uint8_t> Id3v1Block(const std::string& title);

// The names in a folder, to show that no temporary file was left behind.
std::set<std::string> Names(const std::string& folder);

}  // namespace id3test
