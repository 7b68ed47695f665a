#include "PictureBlock.h"

#include "Platform/Endian.h"
#include "Platform/WalkCursor.h"

namespace Lumafetch {

namespace {

constexpr std::uint32_t kLastPictureType = 20;

// Reads one big-endian 32-bit field at the cursor; false when it does not fit.
bool ReadField(const std::uint8_t* bytes, Platform::TWalkCursor& cursor, std::uint32_t& value) {
    if (!cursor.Fits(4)) return false;
    value = Platform::GetBE32(bytes + cursor.Position());
    cursor.Advance(4);
    return true;
}

// Skips a length-prefixed text field (MIME type, description).
bool SkipText(const std::uint8_t* bytes, Platform::TWalkCursor& cursor) {
    std::uint32_t length = 0;
    if (!ReadField(bytes, cursor, length) || !cursor.Fits(length)) return false;
    if (length > 0) cursor.Advance(length);
    return true;
}

}  // namespace

TPictureBlockImage FindPictureBlockImage(const std::uint8_t* bytes, std::size_t count) {
    TPictureBlockImage result;
    Platform::TWalkCursor cursor(0, static_cast<std::int64_t>(count));
    std::uint32_t type = 0;
    // A JPEG starts with FF and a PNG with 89: neither is a picture type.
    if (!ReadField(bytes, cursor, type) || type > kLastPictureType) return result;

    result.State = TPictureBlockImage::EState::HeaderCut;
    if (!SkipText(bytes, cursor) || !SkipText(bytes, cursor)) return result;
    std::uint32_t dimension = 0;
    for (int field = 0; field < 4; ++field)  // width, height, depth, colours
        if (!ReadField(bytes, cursor, dimension)) return result;
    if (!ReadField(bytes, cursor, result.Declared)) return result;

    result.Offset = static_cast<std::size_t>(cursor.Position());
    result.Arrived = count - result.Offset;
    result.State = cursor.Fits(result.Declared) ? TPictureBlockImage::EState::Complete
                                                : TPictureBlockImage::EState::ImageCut;
    return result;
}

}  // namespace Lumafetch
