// The cover of a WMA (ASF) file: the "WM/Picture" attributes that the WMA
// library reads from the header (extended content description, metadata and
// metadata library objects). A picture value is the picture type (one
// byte), the image length (32 bits, little-endian), the MIME type and the
// description (UTF-16LE, each ended by a zero unit), then the image.
#include <vector>

#include "CoverReaders.h"
#include "Platform/Endian.h"
#include "WmaTags/AsfAttributes.h"
#include "WmaTags/AsfObjects.h"

namespace Lumafetch {

namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Where the UTF-16 text starting at at ends, behind its zero unit.
std::size_t BehindText(const std::vector<std::uint8_t>& value, std::size_t at) {
    for (; at + 1 < value.size(); at += 2)
        if (value[at] == 0 && value[at + 1] == 0) return at + 2;
    return kNotFound;
}

void OfferPictureValue(const std::vector<std::uint8_t>& value, TCoverChoice& choice) {
    constexpr std::size_t kHead = 5;
    if (value.size() < kHead) return;
    const std::uint32_t length = Platform::GetLE32(value.data() + 1);
    const std::size_t mime_end = BehindText(value, kHead);
    const std::size_t description_end = mime_end == kNotFound ? kNotFound : BehindText(value, mime_end);
    // The image must be all there, as long as the value declares it.
    if (description_end == kNotFound || length > value.size() - description_end) return;
    const auto image = value.begin() + static_cast<std::ptrdiff_t>(description_end);
    choice.Offer(value[0], std::vector<std::uint8_t>(image, image + length));
}

}  // namespace

void FindWmaCover(Platform::TStream& file, TCoverChoice& choice) {
    // The reader refuses a header that runs past the end of the file, and a
    // record that runs past its object.
    const WmaTags::TAsfHeader header = WmaTags::ParseHeader(WmaTags::ReadHeaderObject(file));
    for (const WmaTags::TAsfAttribute& attribute : WmaTags::ReadAttributes(header)) {
        if (choice.Settled()) return;
        if (attribute.Type == WmaTags::TAttrType::Binary && attribute.Name == WmaTags::kPictureName)
            OfferPictureValue(attribute.Value, choice);
    }
}

}  // namespace Lumafetch
