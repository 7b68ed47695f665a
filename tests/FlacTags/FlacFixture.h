// FLAC fixtures for the FLAC tests: real files made by ffmpeg and the flac
// encoder, a small independent splitter that takes a FLAC file apart into its
// blocks and puts it together again (to build layouts no tool makes), and
// the readings of metaflac and mutagen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/TestSupport.h"

namespace flactest {

struct RawBlock {
    int type = 0;
    std::vector<std::uint8_t> body;
    bool operator==(const RawBlock&) const = default;
};

// A native FLAC file taken apart.
struct RawFlac {
    std::vector<std::uint8_t> prefix;      // whatever precedes "fLaC"
    std::vector<std::uint8_t> streaminfo;  // the 34-byte body
    std::vector<RawBlock> blocks;          // the blocks behind STREAMINFO
    std::vector<std::uint8_t> audio;       // everything behind the metadata
    std::int64_t audio_offset = 0;
};

RawFlac SplitFlac(const std::string& path);
// Writes the parts back with correct lengths and the last-block flag on the
// final block (STREAMINFO's when there are no blocks).
void JoinFlac(const RawFlac& flac, const std::string& path);
std::vector<int> BlockTypes(const RawFlac& flac);
// Where the header of blocks[index] starts in the file JoinFlac writes
// (blocks.size() for the first byte of the audio).
std::size_t BlockHeaderOffset(const RawFlac& flac, std::size_t index);
// The vendor string at the start of a VORBIS_COMMENT block's body.
std::string VendorOf(const RawBlock& comments);

// A one-second mono sine in FLAC: by ffmpeg (comments, 8192 bytes of padding)
// or by the flac encoder (SEEKTABLE, comments, 8192 bytes of padding;
// extra are flac options such as --no-padding).
void MakeFfmpegFlac(const std::string& path);
void MakeEncoderFlac(const std::string& path, const std::string& extra = "");

// An APPLICATION block body: four-byte id and some payload.
RawBlock ApplicationBlock(const std::string& id, const std::string& payload);
// A minimal ID3v2.3 tag with one title frame, padded to total bytes.
std::vector<std::uint8_t> Id3v2Tag(std::size_t total);

// Block types in order as metaflac lists them; empty when metaflac fails.
std::vector<int> MetaflacBlockTypes(const std::string& path);
// "flac -t" passes (decodes and checks the STREAMINFO MD5).
bool FlacTestPasses(const std::string& path, std::string* output = nullptr);
using test::MutagenLines;

// After a save: "flac -t" passes, and the bytes in front of "fLaC", the
// STREAMINFO body and the audio are those of before; no temporary file is left.
void ExpectStreamKept(const std::string& path, const RawFlac& before);

using test::Hex;

}  // namespace flactest
