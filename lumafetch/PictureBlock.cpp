#include "PictureBlock.h"

#include <algorithm>

#include "OggTags/PictureBlockCodec.h"

namespace Lumafetch {

namespace {

constexpr std::uint32_t kLastPictureType = 20;

// A whole MIME type of printable ASCII. Images that begin with three zero
// bytes, as JPEG 2000 and JPEG XL files do, have no such text after their
// first four bytes.
bool HasTextMimeType(const std::uint8_t* bytes, const OggTags::TPictureBlockLayout& layout) {
    const std::uint8_t* text = bytes + layout.MIMEOffset;
    return std::all_of(text, text + layout.MIMELength, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

TPictureBlockImage FindPictureBlockImage(const std::uint8_t* bytes, std::size_t count) {
    using EWhole = OggTags::TPictureBlockLayout::EWhole;
    using EState = TPictureBlockImage::EState;
    const OggTags::TPictureBlockLayout layout = OggTags::MeasurePictureBlock(bytes, count);
    TPictureBlockImage result;
    // A JPEG starts with FF and a PNG with 89: neither is a picture type.
    if (layout.Whole < EWhole::MIMEType || layout.PictureType > kLastPictureType) return result;
    if (!HasTextMimeType(bytes, layout)) return result;
    if (layout.Whole < EWhole::DataLength) {
        result.State = EState::HeaderCut;
        return result;
    }
    result.State = layout.Whole == EWhole::Data ? EState::Complete : EState::ImageCut;
    result.Offset = layout.DataOffset;
    result.Declared = layout.DataLength;
    result.Arrived = count - layout.DataOffset;
    return result;
}

}  // namespace Lumafetch
