// Which of the pictures a file holds lumafetch's own readers give back: the
// front cover (picture type 3) when there is one, else the first picture.
#pragma once

#include <cstdint>
#include <vector>

namespace Lumafetch {

inline constexpr std::uint32_t kFrontCover = 3;
// The type given to pictures whose format names none.
inline constexpr std::uint32_t kUntypedPicture = 0;

class TCoverChoice {
public:
    // Takes the picture when none was taken yet, or when it is the first
    // front cover behind a picture of another type.
    void Offer(std::uint32_t picture_type, std::vector<std::uint8_t> image);
    // Offers the image of a PICTURE block body (FLAC, Ogg) with the block's
    // picture type; a body whose image is declared longer than the bytes
    // there, or that is cut before it, offers nothing.
    void OfferPictureBlock(const std::vector<std::uint8_t>& body);
    // A front cover was taken: later pictures cannot change the choice.
    bool Settled() const { return found_ && type_ == kFrontCover; }
    bool Found() const { return found_; }
    std::vector<std::uint8_t> TakeImage() { return std::move(image_); }

private:
    bool found_ = false;
    std::uint32_t type_ = 0;
    std::vector<std::uint8_t> image_;
};

}  // namespace Lumafetch
