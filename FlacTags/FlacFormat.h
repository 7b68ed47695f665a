// The numbers of the FLAC format and of this library that every part of it
// shares: block types, the largest block body, the containers a FLAC stream
// comes in, and the result codes of loading and saving.
#pragma once

#include <cstdint>

namespace FlacTags {

// FLAC metadata block types.
enum FlacBlockType : int {
    FlacBlockStreamInfo = 0,
    FlacBlockPadding = 1,
    FlacBlockApplication = 2,
    FlacBlockSeekTable = 3,
    FlacBlockVorbisComment = 4,
    FlacBlockCueSheet = 5,
    FlacBlockPicture = 6,
};

// Result codes of LoadFromFile and SaveToFile.
enum FlacResult : int {
    FlacResultOk = 0,
    FlacResultNoMetadataBlocks = 1,  // STREAMINFO is the last metadata block
    FlacResultCannotOpen = 4,        // missing, attributes not resettable, or not openable
    FlacResultCannotCreateTemp = 6,
    FlacResultNotOggFlac = 7,
    FlacResultNotRecognised = 8,  // not a FLAC stream this library handles
    FlacResultInUse = 9,          // cannot be opened exclusively for a rewrite
    FlacResultFailed = 65535,
};

// Where a FLAC stream's metadata was found.
enum class TFlacContainer : std::uint8_t {
    None = 0,        // nothing loaded, or not a FLAC stream
    NativeFlac = 1,  // "fLaC" and metadata blocks
    OggFlac = 2,     // Ogg FLAC mapping 1: the blocks as packets of header pages
};

// Largest body a metadata block can declare in its 24-bit length field.
constexpr std::int64_t FlacMaxBlockLength = (1 << 24) - 1;

}  // namespace FlacTags
