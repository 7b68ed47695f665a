// Fixtures for the APEv2 tests: raw tags assembled byte by byte (so that
// every field can be made to lie), and what mutagen reads from a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/Bytes.h"

namespace apetest {

using test::Bytes;
using test::Concat;
using test::Id3v1Block;
using test::TextBytes;

struct RawItem {
    RawItem(std::string k, std::string v, std::uint32_t f = 0) : key(std::move(k)), value(std::move(v)), flags(f) {}
    std::string key;
    std::string value;
    std::uint32_t flags = 0;                    // 0 text, 2 binary, 4 external, 6 reserved
    std::optional<std::uint32_t> claimed_size;  // value size field, when it lies
    bool key_ends = true;                       // false: no NUL after the key
};

struct RawTag {
    std::vector<RawItem> items;
    bool header = true;                         // a header record precedes the items
    std::optional<std::uint32_t> footer_flags;  // default: 0x80000000 with a header, else 0
    std::uint32_t version = 2000;
    std::optional<std::uint32_t> tag_size;  // default: the true size
    std::optional<std::uint32_t> count;     // default: the true count
    std::uint64_t reserved = 0;
};

Bytes Build(const RawTag& tag);

// The value of a binary cover item: a description, a NUL, the image file.
std::string PictureValue(const std::string& description, const std::string& image_path);

// A Lyrics3v2 block as MP3Gain and older taggers leave it between an APEv2
// tag and the ID3v1 block: "LYRICSBEGIN", an "IND" and a "LYR" field, the
// size of all that in six ASCII digits, "LYRICS200".
Bytes Lyrics3v2Block(const std::string& lyrics);

// Every item of the file's APEv2 tag in order, as mutagen parses it
// (tests/tools/ape_items.py): "KEY\ttext VALUE" or
// "KEY\tbinary desc=D image size=N sha256=H". A refusal is one line
// starting "refused".
std::vector<std::string> MutagenItems(const std::string& path);
// The line MutagenItems shows for a picture item holding the image file.
std::string PictureLine(const std::string& key, const std::string& description, const std::string& image_path);

// The APEv2 fields exiftool shows, one "Name: value" line each, in file
// order (a binary value shows as its size).
std::vector<std::string> ExiftoolFields(const std::string& path);

// MD5 of the first count bytes of the decoded audio (signed 16-bit samples)
// and the decoded length in bytes. ffmpeg's MP3 reader decodes tag bytes
// that happen to look like MPEG frames after the real audio (the same for
// tags written by mutagen), so the audio the file had is compared as this
// prefix there.
std::string DecodedPrefixMd5(const std::string& path, std::int64_t count);
std::int64_t DecodedLength(const std::string& path);

}  // namespace apetest
