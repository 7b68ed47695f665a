/*
 * Converts atom headers between their stored bytes and a type with a size, in the 32-bit and the
 * 64-bit form. Reader and writer share one convention: a 32-bit size field of 1 announces that the
 * real size follows the type as 64 bits.
 */
#include "Mp4Tags/Mp4Atom.h"

#include "Platform/Endian.h"
#include "Platform/ReadUpTo.h"
#include "Platform/TextEncoding.h"

namespace Mp4Tags {

TAtomID TextToAtomID(std::string_view text) {
    TAtomID id{};
    const std::u32string points = Platform::Utf8ToCodePoints(text);
    for (std::size_t k = 0; k < id.size() && k < points.size(); ++k) id[k] = static_cast<std::uint8_t>(points[k]);
    return id;
}

bool AtomIDEquals(const TAtomID& id, std::string_view text) { return id == TextToAtomID(text); }

TAtomHeader ReadAtomHeader(Platform::TStream& stream) {
    std::uint8_t bytes[8] = {};
    TAtomHeader header;
    Platform::ReadUpTo(stream, bytes, sizeof bytes);
    header.Size = Platform::GetBE32(bytes);
    std::copy(bytes + 4, bytes + 8, header.Type.begin());
    // The 64-bit size replaces the 1 and still counts the whole atom, so the body is Size minus 16
    // bytes long.
    if (header.Size == 1) {
        std::uint8_t large[8] = {};
        Platform::ReadUpTo(stream, large, sizeof large);
        header.Size = Platform::GetBE64(large);
        header.HeaderLength = 16;
    }
    return header;
}

void PutAtomHeader(std::vector<std::uint8_t>& out, const TAtomID& type, std::uint64_t size) {
    // The size passed in must already include the header: 0x100000000 is written as 1, the type,
    // then eight size bytes.
    if (HeaderLengthFor(size) == 16) {
        Platform::PutBE32(out, 1);
        out.insert(out.end(), type.begin(), type.end());
        Platform::PutBE64(out, size);
    } else {
        Platform::PutBE32(out, static_cast<std::uint32_t>(size));
        out.insert(out.end(), type.begin(), type.end());
    }
}

void PutAtomHeader(std::vector<std::uint8_t>& out, std::string_view type, std::uint64_t size) {
    PutAtomHeader(out, TextToAtomID(type), size);
}

}  // namespace Mp4Tags
