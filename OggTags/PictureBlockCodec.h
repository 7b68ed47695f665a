// The PICTURE block body: a picture with its description, as a FLAC PICTURE
// metadata block holds it and as the Base64 text of an Ogg
// METADATA_BLOCK_PICTURE field carries it. Every number is 32-bit
// big-endian:
//
//   picture type, MIME length, MIME type, description length, description,
//   width, height, colour depth, colours used, data length, data
//
// The functions here know neither container: a FLAC caller adds the block
// header, an Ogg caller the Base64 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OggTags {

struct TPictureBlock {
    std::uint32_t PictureType = 0;
    std::string MIMEType;     // bytes as written (ASCII by convention)
    std::string Description;  // bytes as written (UTF-8 by convention)
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t ColorDepth = 0;
    std::uint32_t ColorsUsed = 0;
    std::vector<std::uint8_t> Data;
    bool operator==(const TPictureBlock&) const = default;
};

// The bytes of the body of a picture with these MIME type, description and
// data sizes: 32 bytes of numbers and lengths, then the three.
std::uint64_t PictureBlockSize(std::size_t mime_size, std::size_t description_size, std::uint64_t data_size);

// The body of picture. Throws EWriteError when the MIME type, the
// description or the data is too long for its 32-bit length.
std::vector<std::uint8_t> BuildPictureBlock(const TPictureBlock& picture);

// How far bytes hold a body, part by part, found without copying anything.
struct TPictureBlockLayout {
    // The last part that is whole: the bytes end inside the part behind it.
    enum class EWhole {
        Nothing,      // not even the picture type
        PictureType,  // the MIME length or MIME type is cut
        MIMEType,     // the description, a number or the data length is cut
        DataLength,   // the data is cut
        Data,         // the whole body
    };
    EWhole Whole = EWhole::Nothing;
    // The parts read so far; the rest stay 0.
    std::uint32_t PictureType = 0;
    std::size_t MIMEOffset = 0;
    std::uint32_t MIMELength = 0;
    std::size_t DescriptionOffset = 0;
    std::uint32_t DescriptionLength = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t ColorDepth = 0;
    std::uint32_t ColorsUsed = 0;
    std::size_t DataOffset = 0;
    std::uint32_t DataLength = 0;  // as declared, whether or not the bytes hold it
};

// Measures the body at the start of bytes. Every length is a claim, checked
// against the bytes left; nothing throws.
TPictureBlockLayout MeasurePictureBlock(const std::uint8_t* bytes, std::size_t count) noexcept;

// The picture of the body at the start of bytes (bytes behind its data are
// not looked at). Throws EReadError, before copying anything, when a length
// runs past the end of bytes.
TPictureBlock ParsePictureBlock(const std::uint8_t* bytes, std::size_t count);

}  // namespace OggTags
