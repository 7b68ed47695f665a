// Attributes of an ASF file: name, data type and value, file level (stream
// 0) or of one stream. They live in four header objects: the content
// description (five fixed texts), the extended content description, and in
// the header extension the metadata and metadata library objects. Reading
// gathers them into one list; writing spreads a list over those objects
// again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "WmaTags/AsfObjects.h"

namespace WmaTags {

// Data types as callers number them. The file numbers them differently
// (FileTypeOf, ApiTypeOf).
enum class TAttrType : std::uint16_t {
    DWord = 0,
    String = 1,
    Binary = 2,
    Bool = 3,
    QWord = 4,
    Word = 5,
    Guid = 6,
};

inline constexpr std::uint16_t kAllStreams = 0xFFFF;
inline constexpr std::uint16_t kMaxStream = 127;
inline constexpr std::size_t kMaxNameLength = 1024;   // characters
inline constexpr std::size_t kMaxShortValue = 65535;  // bytes a value may have outside the library object

struct TAsfAttribute {
    std::uint16_t Stream = 0;
    std::uint16_t Language = 0;
    std::u16string Name;
    TAttrType Type = TAttrType::Binary;
    // Texts are UTF-16LE with one 2-byte terminator, counted; a boolean is 4
    // bytes (0 or 1); a picture is in the flat form of the file.
    std::vector<std::uint8_t> Value;

    bool operator==(const TAsfAttribute&) const = default;
};

// The name of the picture attribute.
inline constexpr std::u16string_view kPictureName = u"WM/Picture";

// The attributes the header holds: the non-empty texts of the content
// description in their fixed order (Title, Author, Copyright, Description,
// Rating), then the records of the extended content description, metadata
// and metadata library objects in file order. Refuses (EReadError) a record
// that runs past its object, a count that claims more records than fit, and
// a data type that is not one of the seven. A text of odd length loses its
// last byte.
std::vector<TAsfAttribute> ReadAttributes(const TAsfHeader& header);

// The number of entries in the header's language list (0 when it has none).
std::uint16_t LanguageCount(const TAsfHeader& header);

// The bodies of the four objects that hold attributes. Each attribute goes
// to the first place that takes it: the library for a language other than
// 0, a GUID or a value over 65535 bytes; the metadata object for a stream
// attribute whose (stream, name) is not there yet (else the library); the
// content description for the first non-empty text of one of its five names; the
// extended content description for a name that is in neither description
// yet; the library for the rest.
TMetadataObjects BuildMetadataObjects(std::span<const TAsfAttribute> attributes);

// A value in the form it is stored: texts cut at their first zero unit and
// given one terminator (an odd last byte dropped), booleans as 4 bytes 0 or 1.
std::vector<std::uint8_t> NormalisedValue(TAttrType type, std::span<const std::uint8_t> value);

// The size a value of a fixed-size type must have (0: any size).
std::size_t FixedValueSize(TAttrType type);

// A "WM/Picture" value as the file holds it: the picture type (one byte),
// the data length (32 bits), the MIME type and the description (UTF-16LE,
// each ended by a zero unit), then the data.
struct TAsfPictureValue {
    std::uint8_t PictureType = 0;
    std::u16string MIMEType;
    std::u16string Description;
    std::span<const std::uint8_t> Data;  // in the bytes it was decoded from
};

// The value's bytes; the data length is the size of Data.
std::vector<std::uint8_t> EncodePictureValue(const TAsfPictureValue& picture);

// Reads a value; none when it is shorter than its first two fields, when a
// text has no terminator, or when fewer bytes than the data length follow
// the texts. Bytes behind the data are not looked at.
std::optional<TAsfPictureValue> DecodePictureValue(std::span<const std::uint8_t> value);

// The picture buffer a caller hands over (a 17-byte head of three 32-bit
// pointers, the picture type at 4 and the data length at 9, then MIME type,
// description and data) as the value of the file (TAsfPictureValue). The pointers are never followed:
// the texts are found by position. Refuses (EReadError) a buffer whose texts
// are not terminated or whose data does not end the buffer.
std::vector<std::uint8_t> FlatPictureFromBuffer(std::span<const std::uint8_t> buffer);

// Text conversions for names.
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view text);

}  // namespace WmaTags
