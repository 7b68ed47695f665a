/*
 * Turns cover text into image bytes and a kind. ReadCover cuts out the first cover, decodes it and
 * asks whether the bytes are a picture block; a plain image is named by its text, while a block is
 * cut down to its image first. A block that ends too early gives a reason and no picture.
 * CoverFromPicture starts from image bytes already in hand and fills the same record.
 */
#include "CoverData.h"

#include <algorithm>

#include "ImgSize/ImageKind.h"
#include "PictureBlock.h"
#include "Platform/Base64.h"

namespace Lumafetch {

namespace {

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string_view FirstCoverText(std::string_view cover_data) {
    // The spaces matter: a bare "/" is a Base64 character and can stand inside a cover.
    const std::size_t separator = cover_data.find(" / ");
    return separator == std::string_view::npos ? cover_data : cover_data.substr(0, separator);
}

std::vector<std::uint8_t> DecodeCoverText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == '=') break;
        if (InAlphabet(c)) clean += c;
    }
    // Five characters, say, make one group of four and a rest of 6 bits, too few for a byte, so
    // the fifth goes.
    if (clean.size() % 4 == 1) clean.pop_back();
    // Only alphabet characters are left, so the decoder always accepts them.
    auto bytes = Platform::Base64Decode(clean);
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

std::string PictureKind(const std::vector<std::uint8_t>& picture) {
    switch (ImgSize::ImageKindOf(picture)) {
    case ImgSize::TImageKind::Jpeg:
        return "jpg";
    case ImgSize::TImageKind::Png:
        return "png";
    case ImgSize::TImageKind::Unknown:
        break;
    }
    return {};
}

std::string CoverTextKind(std::string_view text) {
    if (text.starts_with("/9j/")) return "jpg";
    // Five characters carry 30 bits: three whole bytes and the top six bits of the fourth.
    if (text.starts_with("iVBOR")) return "png";
    return {};
}

TCover ReadCover(std::string_view cover_data) {
    TCover cover;
    const std::string_view text = FirstCoverText(cover_data);
    cover.TextLength = text.size();
    cover.Picture = DecodeCoverText(text);

    const TPictureBlockImage block = FindPictureBlockImage(cover.Picture.data(), cover.Picture.size());
    using EState = TPictureBlockImage::EState;
    switch (block.State) {
    case EState::NotABlock:
        cover.Kind = CoverTextKind(text);
        return cover;
    case EState::Complete:
        // The front goes first, then the tail: with offset 42 and 1000 bytes declared, 1050 bytes
        // shrink to 1008, then to 1000.
        cover.Picture.erase(cover.Picture.begin(), cover.Picture.begin() + static_cast<std::ptrdiff_t>(block.Offset));
        cover.Picture.resize(block.Declared);
        break;
    case EState::HeaderCut:
        cover.Picture.clear();
        cover.Incomplete = "Artwork data is incomplete: the picture block ends before its image.";
        return cover;
    case EState::ImageCut:
        cover.Picture.clear();
        cover.Incomplete = "Artwork data is incomplete: the picture declares " + std::to_string(block.Declared) +
                           " bytes and " + std::to_string(block.Arrived) + " arrived.";
        return cover;
    }
    // The image inside a block is named by its own first bytes.
    cover.Kind = PictureKind(cover.Picture);
    return cover;
}

// The text length is computed without encoding the whole picture: 7 bytes count as (7 + 2) / 3 * 4
// = 12 characters.
TCover CoverFromPicture(std::vector<std::uint8_t> picture) {
    TCover cover;
    // Base64 gives four characters for each group of three bytes, the last
    // group padded.
    cover.TextLength = (picture.size() + 2) / 3 * 4;
    // Six bytes make the first eight characters, more than the kinds need.
    constexpr std::size_t kLeadingBytes = 6;
    cover.Kind = CoverTextKind(Platform::Base64Encode(picture.data(), std::min(picture.size(), kLeadingBytes)));
    // Moved last, since the length and the kind above are read from these bytes.
    cover.Picture = std::move(picture);
    return cover;
}

}  // namespace Lumafetch
