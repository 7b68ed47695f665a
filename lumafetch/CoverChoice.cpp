#include "CoverChoice.h"

#include <utility>

#include "Platform/PictureBlockCodec.h"

namespace Lumafetch {

void TCoverChoice::Offer(std::uint32_t picture_type, std::vector<std::uint8_t> image) {
    if (image.empty() || (found_ && (Settled() || picture_type != kFrontCover))) return;
    found_ = true;
    type_ = picture_type;
    image_ = std::move(image);
}

void TCoverChoice::OfferPictureBlock(const std::vector<std::uint8_t>& body) {
    const Platform::TPictureBlockLayout layout = Platform::MeasurePictureBlock(body.data(), body.size());
    if (layout.Whole != Platform::TPictureBlockLayout::EWhole::Data) return;
    const auto image = body.begin() + static_cast<std::ptrdiff_t>(layout.DataOffset);
    Offer(layout.PictureType, std::vector<std::uint8_t>(image, image + layout.DataLength));
}

}  // namespace Lumafetch
