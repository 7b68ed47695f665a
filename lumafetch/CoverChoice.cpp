/*
 * Holds a single picture that a first offer fills and a front cover may replace once; picture
 * blocks are measured, then go through the same offer.
 */
#include "CoverChoice.h"

#include <utility>

#include "OggTags/PictureBlockCodec.h"

namespace Lumafetch {

void TCoverChoice::Offer(std::uint32_t picture_type, std::vector<std::uint8_t> image) {
    // Empty images never count as found. Offers of types 0, 4, 3, 3 take the first, then the
    // third.
    if (image.empty() || (found_ && (Settled() || picture_type != kFrontCover))) return;
    found_ = true;
    type_ = picture_type;
    image_ = std::move(image);
}

void TCoverChoice::OfferPictureBlock(const std::vector<std::uint8_t>& body) {
    const OggTags::TPictureBlockLayout layout = OggTags::MeasurePictureBlock(body.data(), body.size());
    if (layout.Whole != OggTags::TPictureBlockLayout::EWhole::Data) return;
    const auto image = body.begin() + static_cast<std::ptrdiff_t>(layout.DataOffset);
    Offer(layout.PictureType, std::vector<std::uint8_t>(image, image + layout.DataLength));
}

}  // namespace Lumafetch
