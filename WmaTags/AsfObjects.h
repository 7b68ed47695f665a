// The objects of an ASF (WMA) file header: their identifiers, the header
// read into memory as a list of objects, and the header put together again.
//
// The header object comes first in the file: GUID, size (the whole object),
// child count, two reserved bytes (01 02), then its children back to back.
// One child, the header extension, holds children of its own. Objects this
// library does not edit are kept as they were, byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "Platform/Stream.h"

namespace WmaTags {

using TGuid = std::array<std::uint8_t, 16>;

// Object identifiers as they are stored in the file (the first three groups
// little-endian).
namespace AsfId {
inline constexpr TGuid Header{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr TGuid Data{0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr TGuid FileProperties{0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                      0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr TGuid StreamProperties{0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr TGuid HeaderExtension{0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr TGuid Reserved1{0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr TGuid ContentDescription{0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr TGuid ExtendedContentDescription{0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                  0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
inline constexpr TGuid Padding{0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                               0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
inline constexpr TGuid Metadata{0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                                0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
inline constexpr TGuid MetadataLibrary{0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                       0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
inline constexpr TGuid LanguageList{0xA9, 0x46, 0x43, 0x7C, 0xE0, 0xEF, 0xFC, 0x4B,
                                    0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85};
}  // namespace AsfId

// Sizes fixed by the format.
inline constexpr std::int64_t kObjectHeaderSize = 24;      // GUID + size
inline constexpr std::int64_t kHeaderObjectHeadSize = 30;  // + child count + 01 02
inline constexpr std::int64_t kExtensionHeadSize = 46;     // + reserved GUID, WORD, data size
inline constexpr std::int64_t kFilePropertiesMinSize = 104;
inline constexpr std::int64_t kFileSizeOffset = 40;  // in the file properties object
inline constexpr std::int64_t kFlagsOffset = 88;

// One object, all of its bytes (GUID and size included).
struct TAsfObject {
    TGuid Id{};
    std::vector<std::uint8_t> Bytes;

    bool Is(const TGuid& id) const { return Id == id; }
    // The bytes behind GUID and size.
    std::span<const std::uint8_t> Body() const { return std::span(Bytes).subspan(kObjectHeaderSize); }
};

// The header object of a file, split into its children.
struct TAsfHeader {
    std::int64_t Size = 0;  // of the whole header object, as it is in the file
    std::array<std::uint8_t, 2> Reserved{0x01, 0x02};
    std::vector<TAsfObject> Children;  // top level, in file order
    // The header extension among Children (-1: none), the 18 bytes of its
    // body in front of its children, and its children in file order.
    int ExtensionIndex = -1;
    std::array<std::uint8_t, 18> ExtensionHead{};
    std::vector<TAsfObject> ExtensionChildren;
};

// Reads the header object at the start of file (the stream's size counts as
// the file's length) and returns its bytes. Refuses (EReadError) a file that
// does not begin with a header object, a header size that is smaller than
// its fixed part or runs past the end of the file, and a header that a data
// object does not follow.
std::vector<std::uint8_t> ReadHeaderObject(Platform::TStream& file);

// Splits the bytes of a header object into its children. Refuses
// (EReadError) a child whose size is smaller than an object header or runs
// past its parent, a child count that is not the number of children found,
// a second reserved byte that is not 0x02, a header extension whose data
// size is not its own size less its fixed part, and a header without file
// properties (or with a short one) or without stream properties.
TAsfHeader ParseHeader(std::span<const std::uint8_t> bytes);

// A new object with that identifier and body.
TAsfObject MakeObject(const TGuid& id, std::span<const std::uint8_t> body);

// The new objects a save puts into the header; an empty one is left out.
struct TMetadataObjects {
    std::vector<std::uint8_t> ContentDescription;  // bodies, without GUID and size
    std::vector<std::uint8_t> ExtendedContentDescription;
    std::vector<std::uint8_t> Metadata;
    std::vector<std::uint8_t> MetadataLibrary;
};

// The header of header with its metadata objects and padding replaced: each
// new object where the old one of its kind was (the first of them), else at
// the end of its parent; a header extension is made when there is none.
// Every other object is kept as it was; the file properties get file_size.
// padding is the size of a padding object that ends the header (0: none,
// otherwise at least an object header).
std::vector<std::uint8_t> BuildHeader(const TAsfHeader& header, const TMetadataObjects& objects, std::int64_t padding,
                                      std::uint64_t file_size);

}  // namespace WmaTags
