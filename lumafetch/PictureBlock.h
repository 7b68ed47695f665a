// Finding the image inside the body of a FLAC PICTURE block, which is what
// MediaInfo hands back as the cover of Ogg Opus and Ogg Vorbis files.
//
// Body layout (big-endian): picture type (0..20), MIME length, MIME text,
// description length, description, width, height, colour depth, colour
// count, image length, image bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Lumafetch {

struct TPictureBlockImage {
    enum class EState {
        NotABlock,  // the bytes are not a PICTURE block body (or are cut inside its MIME type)
        Complete,   // the whole image is there: bytes [Offset, Offset + Declared)
        HeaderCut,  // the bytes end inside the fields before the image
        ImageCut,   // the image is declared longer than the bytes that follow
    };
    EState State = EState::NotABlock;
    std::size_t Offset = 0;      // where the image starts
    std::uint32_t Declared = 0;  // image length the block declares
    std::size_t Arrived = 0;     // image bytes present after Offset
};

// Tells whether bytes are a PICTURE block body and where its image is.
// Bytes that begin like a JPEG or PNG image are never taken for a block, nor
// are bytes without a whole, printable MIME type after the picture type.
TPictureBlockImage FindPictureBlockImage(const std::uint8_t* bytes, std::size_t count);

}  // namespace Lumafetch
