#include "PictureBlock.h"

#include <algorithm>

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

// Skips the length-prefixed MIME type when it is there whole and is printable
// ASCII. Images that begin with three zero bytes, as JPEG 2000 and JPEG XL
// files do, have no such text after their first four bytes.
bool SkipMimeType(const std::uint8_t* bytes, Platform::TWalkCursor& cursor) {
    std::uint32_t length = 0;
    if (!ReadField(bytes, cursor, length) || !cursor.Fits(length)) return false;
    const std::uint8_t* text = bytes + cursor.Position();
    if (!std::all_of(text, text + length, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; })) return false;
    if (length > 0) cursor.Advance(length);
    return true;
}

// Skips a length-prefixed text field (the description).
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
    if (!SkipMimeType(bytes, cursor)) return result;

    result.State = TPictureBlockImage::EState::HeaderCut;
    if (!SkipText(bytes, cursor)) return result;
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
