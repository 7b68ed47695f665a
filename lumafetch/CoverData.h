// Turning MediaInfo's cover text into the picture to save: the first of
// several covers, decoded from Base64, taken out of a PICTURE block when it is
// wrapped in one, and told apart as JPEG or PNG by the start of its text (or,
// inside a block, by the image's first bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Lumafetch {

// MediaInfo joins the covers of a file that holds several with " / ": the
// text of the first one.
std::string_view FirstCoverText(std::string_view cover_data);

// Decodes Base64 text (RFC 4648 alphabet). Characters outside the alphabet
// are skipped, "=" closes the last group, and a last character that cannot
// make a byte on its own is dropped.
std::vector<std::uint8_t> DecodeCoverText(std::string_view text);

// "jpg" for text that begins "/9j/" (the Base64 form of a JPEG start), "png"
// for text that begins "iVBOR" (a PNG start), else empty. Compared exactly,
// letter case included.
std::string CoverTextKind(std::string_view text);

// "jpg" for bytes that begin like a JPEG (FF D8 FF), "png" for a PNG
// signature start (89 50 4E 47), else empty.
std::string PictureKind(const std::vector<std::uint8_t>& picture);

struct TCover {
    std::size_t TextLength = 0;         // characters of the chosen cover's text
    std::vector<std::uint8_t> Picture;  // the image bytes
    std::string Kind;                   // "jpg", "png" or empty
    std::string Incomplete;             // when not empty: why nothing may be saved
};

// The first cover of MediaInfo's text, decoded and unwrapped. A plain cover
// is named by its text and its bytes are kept as decoded; the image inside a
// PICTURE block is named by its first bytes.
TCover ReadCover(std::string_view cover_data);

// The cover as if MediaInfo had given these image bytes as Base64 text: the
// length of that text, and the kind its first characters name (which is the
// kind of the image's first bytes).
TCover CoverFromPicture(std::vector<std::uint8_t> picture);

}  // namespace Lumafetch
