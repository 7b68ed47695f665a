// The cover of a WMA (ASF) file: the "WM/Picture" attributes that the WMA
// library reads from the header (extended content description, metadata and
// metadata library objects), each decoded by that library's picture codec.
#include <vector>

#include "CoverReaders.h"
#include "WmaTags/AsfAttributes.h"
#include "WmaTags/AsfObjects.h"

namespace Lumafetch {

void FindWmaCover(Platform::TStream& file, TCoverChoice& choice) {
    // The reader refuses a header that runs past the end of the file, and a
    // record that runs past its object.
    const WmaTags::TAsfHeader header = WmaTags::ParseHeader(WmaTags::ReadHeaderObject(file));
    for (const WmaTags::TAsfAttribute& attribute : WmaTags::ReadAttributes(header)) {
        if (choice.Settled()) return;
        if (attribute.Type != WmaTags::TAttrType::Binary || attribute.Name != WmaTags::kPictureName) continue;
        if (const auto picture = WmaTags::DecodePictureValue(attribute.Value))
            choice.Offer(picture->PictureType, std::vector<std::uint8_t>(picture->Data.begin(), picture->Data.end()));
    }
}

}  // namespace Lumafetch
