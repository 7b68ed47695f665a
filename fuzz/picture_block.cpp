// Fuzz target for the cover text handed back by MediaInfo: the PICTURE block
// unwrapping on raw bytes, and the whole path from Base64 text to picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lumafetch/CoverData.h"
#include "lumafetch/PictureBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using EState = Lumafetch::TPictureBlockImage::EState;
    const Lumafetch::TPictureBlockImage found = Lumafetch::FindPictureBlockImage(data, size);
    if (found.State == EState::Complete && found.Offset + found.Declared > size) std::abort();
    if (found.State == EState::ImageCut && found.Offset + found.Arrived != size) std::abort();

    const Lumafetch::TCover cover =
        Lumafetch::ReadCover(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!cover.Incomplete.empty() && !cover.Picture.empty()) std::abort();
    return 0;
}
