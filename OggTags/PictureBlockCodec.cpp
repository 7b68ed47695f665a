/*
 * Converts a picture and its description to and from the big-endian byte block that
 * SetPictureFrame stores as Base64 text. Building checks the lengths, reserves the exact size and
 * appends the fields in a fixed order. Reading runs in two steps: a measuring pass walks a bounded
 * cursor over the bytes and records offsets, lengths and how far the block is whole, then parsing
 * copies from those offsets. Both directions must keep the same field order.
 */
#include "OggTags/PictureBlockCodec.h"

#include <initializer_list>
#include <limits>

#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/WalkCursor.h"

namespace OggTags {

namespace {

constexpr std::uint64_t kLargestLength = std::numeric_limits<std::uint32_t>::max();

// Reads the 32-bit number at the cursor; false when it does not fit.
bool TakeBE32(const std::uint8_t* bytes, Platform::TWalkCursor& cursor, std::uint32_t& value) {
    if (!cursor.Fits(4)) return false;
    value = Platform::GetBE32(bytes + cursor.Position());
    cursor.Advance(4);
    return true;
}

// Reads a length at the cursor and steps over the bytes it claims; false
// when either is not there whole.
bool TakeSized(const std::uint8_t* bytes, Platform::TWalkCursor& cursor, std::size_t& offset, std::uint32_t& length) {
    // A length that was read but claims more than is left stays in length, while offset keeps its
    // old value.
    if (!TakeBE32(bytes, cursor, length) || !cursor.Fits(length)) return false;
    offset = static_cast<std::size_t>(cursor.Position());
    if (length > 0) cursor.Advance(length);
    return true;
}

// The cast drops bits above 32, so the caller must have checked size against kLargestLength.
void PutSized(std::vector<std::uint8_t>& out, const std::uint8_t* bytes, std::size_t size) {
    Platform::PutBE32(out, static_cast<std::uint32_t>(size));
    out.insert(out.end(), bytes, bytes + size);
}

const std::uint8_t* BytesOf(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

}  // namespace

// The 32 is eight 4-byte numbers: type, three lengths, width, height, depth and colours. A 9-byte
// MIME type, no description and 100 data bytes give 141. Summing in 64 bits keeps a 32-bit size_t
// from wrapping.
std::uint64_t PictureBlockSize(std::size_t mime_size, std::size_t description_size, std::uint64_t data_size) {
    return 32 + std::uint64_t{mime_size} + std::uint64_t{description_size} + data_size;
}

std::vector<std::uint8_t> BuildPictureBlock(const TPictureBlock& picture) {
    if (picture.MIMEType.size() > kLargestLength || picture.Description.size() > kLargestLength ||
        picture.Data.size() > kLargestLength)
        throw Platform::EWriteError("Picture too large for the length fields of its block");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(
        PictureBlockSize(picture.MIMEType.size(), picture.Description.size(), picture.Data.size())));
    Platform::PutBE32(out, picture.PictureType);
    PutSized(out, BytesOf(picture.MIMEType), picture.MIMEType.size());
    PutSized(out, BytesOf(picture.Description), picture.Description.size());
    Platform::PutBE32(out, picture.Width);
    Platform::PutBE32(out, picture.Height);
    Platform::PutBE32(out, picture.ColorDepth);
    Platform::PutBE32(out, picture.ColorsUsed);
    PutSized(out, picture.Data.data(), picture.Data.size());
    return out;
}

// Never throws: a block cut short returns what was read, with Whole naming the last stage reached.
// In the 141-byte example the offsets are 8 for the MIME type, 21 for the description and 41 for
// the data.
TPictureBlockLayout MeasurePictureBlock(const std::uint8_t* bytes, std::size_t count) noexcept {
    using EWhole = TPictureBlockLayout::EWhole;
    TPictureBlockLayout layout;
    Platform::TWalkCursor cursor(0, static_cast<std::int64_t>(count));
    if (!TakeBE32(bytes, cursor, layout.PictureType)) return layout;
    layout.Whole = EWhole::PictureType;
    if (!TakeSized(bytes, cursor, layout.MIMEOffset, layout.MIMELength)) return layout;
    layout.Whole = EWhole::MIMEType;
    if (!TakeSized(bytes, cursor, layout.DescriptionOffset, layout.DescriptionLength)) return layout;
    // Whole still says MIMEType if the bytes end among these numbers.
    for (std::uint32_t* number : {&layout.Width, &layout.Height, &layout.ColorDepth, &layout.ColorsUsed})
        if (!TakeBE32(bytes, cursor, *number)) return layout;
    if (!TakeBE32(bytes, cursor, layout.DataLength)) return layout;
    layout.Whole = EWhole::DataLength;
    layout.DataOffset = static_cast<std::size_t>(cursor.Position());
    // Bytes behind the data are accepted, and a Whole left at DataLength still gives a usable
    // DataOffset.
    if (cursor.Fits(layout.DataLength)) layout.Whole = EWhole::Data;
    return layout;
}

TPictureBlock ParsePictureBlock(const std::uint8_t* bytes, std::size_t count) {
    const TPictureBlockLayout layout = MeasurePictureBlock(bytes, count);
    // Past this check every offset and length lies within count, which the copies below rely on.
    if (layout.Whole != TPictureBlockLayout::EWhole::Data)
        throw Platform::EReadError("Picture block ends before its declared lengths");
    const auto text = [&](std::size_t offset, std::uint32_t length) {
        return std::string(reinterpret_cast<const char*>(bytes) + offset, length);
    };
    TPictureBlock picture;
    picture.PictureType = layout.PictureType;
    picture.MIMEType = text(layout.MIMEOffset, layout.MIMELength);
    picture.Description = text(layout.DescriptionOffset, layout.DescriptionLength);
    picture.Width = layout.Width;
    picture.Height = layout.Height;
    picture.ColorDepth = layout.ColorDepth;
    picture.ColorsUsed = layout.ColorsUsed;
    picture.Data.assign(bytes + layout.DataOffset, bytes + layout.DataOffset + layout.DataLength);
    return picture;
}

}  // namespace OggTags
