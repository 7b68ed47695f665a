// Fuzz target for PICTURE block bodies: the shared codec's measure, parse and
// build on raw bytes, lumafetch's unwrapping of a block on the same bytes, and
// the whole path from MediaInfo's Base64 text to a picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OggTags/PictureBlockCodec.h"
#include "Platform/Exceptions.h"
#include "lumafetch/CoverData.h"
#include "lumafetch/PictureBlock.h"

namespace {

// A whole body parses, and building the picture again gives its bytes.
void CheckCodec(const std::uint8_t* data, std::size_t size) {
    const OggTags::TPictureBlockLayout layout = OggTags::MeasurePictureBlock(data, size);
    using EWhole = OggTags::TPictureBlockLayout::EWhole;
    if (layout.Whole >= EWhole::DataLength && layout.DataOffset > size) std::abort();
    if (layout.Whole == EWhole::Data && layout.DataOffset + layout.DataLength > size) std::abort();
    if (layout.Whole == EWhole::DataLength && layout.DataOffset + layout.DataLength <= size) std::abort();
    try {
        const OggTags::TPictureBlock picture = OggTags::ParsePictureBlock(data, size);
        if (layout.Whole != EWhole::Data) std::abort();
        const auto built = OggTags::BuildPictureBlock(picture);
        if (built.size() != layout.DataOffset + layout.DataLength || !std::equal(built.begin(), built.end(), data))
            std::abort();
    } catch (const Platform::EReadError&) {
        if (layout.Whole == EWhole::Data) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckCodec(data, size);

    using EState = Lumafetch::TPictureBlockImage::EState;
    const Lumafetch::TPictureBlockImage found = Lumafetch::FindPictureBlockImage(data, size);
    if (found.State == EState::Complete && found.Offset + found.Declared > size) std::abort();
    if (found.State == EState::ImageCut && found.Offset + found.Arrived != size) std::abort();

    const Lumafetch::TCover cover = Lumafetch::ReadCover(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!cover.Incomplete.empty() && !cover.Picture.empty()) std::abort();
    return 0;
}
