/*
 * Turns the metadata objects of an ASF header into one flat list of attributes and such a list
 * back into the bodies of those objects, and converts picture values and text. Reading walks each
 * object body through a bounds-checked reader, which throws on a record that overruns, and brings
 * values into one in-memory form with NormalisedValue. Writing relies on that form: a sorter
 * places the attributes one by one, in list order, into four bodies, so the order of the list
 * decides which of several equal names gets the more prominent object. Texts are held as UTF-16LE
 * bytes with a closing zero unit, and lengths count bytes, terminator included.
 */
#include "WmaTags/AsfAttributes.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/TextEncoding.h"
#include "Platform/WalkCursor.h"

namespace WmaTags {

namespace {

// For input that breaks the format; a list too large to be written throws EWriteError in
// CountedBody instead.
[[noreturn]] void Refuse(const char* what) { throw Platform::EReadError(std::string("ASF attributes: ") + what); }

// The order is that of the fields in the content description object: the index of a name here is
// also the index of its length and its text, for reading and for writing.
constexpr std::array<std::u16string_view, 5> kDescriptionNames{u"Title", u"Author", u"Copyright", u"Description",
                                                               u"Rating"};

// File numbering: string, bytes, bool, dword, qword, word, guid.
constexpr std::array<TAttrType, 7> kByFileType{TAttrType::String, TAttrType::Binary, TAttrType::Bool, TAttrType::DWord,
                                               TAttrType::QWord,  TAttrType::Word,   TAttrType::Guid};

// The check comes before the indexing because the number is taken straight from the file: 6 gives
// Guid, 7 and above are refused.
TAttrType ApiTypeOf(std::uint16_t file_type) {
    if (file_type >= kByFileType.size()) Refuse("unknown data type");
    return kByFileType[file_type];
}

// The inverse of ApiTypeOf: the position in the table is the number, so Bool gives 2. A type
// missing from the table would give 7, which ApiTypeOf refuses, so a new type needs an entry there
// too.
std::uint16_t FileTypeOf(TAttrType type) {
    const auto at = std::find(kByFileType.begin(), kByFileType.end(), type);
    return static_cast<std::uint16_t>(at - kByFileType.begin());
}

// UTF-16LE units up to the first zero unit (or the end; an odd last byte is dropped).
std::u16string UnitsUpToZero(std::span<const std::uint8_t> bytes) {
    std::u16string units;
    // Comparing i + 1 rather than i keeps the two-byte read inside the span: with 5 bytes the
    // units at 0 and 2 are read and byte 4 is left.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = Platform::GetLE16(bytes.data() + i);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

// The terminator is written even for an empty text, which thus takes 2 bytes.
void PutUnits(std::vector<std::uint8_t>& out, std::u16string_view units) {
    for (char16_t unit : units) Platform::PutLE16(out, unit);
    Platform::PutLE16(out, 0);
}

// Bytes that PutUnits writes for the text: "Title" has 5 units and takes 12 bytes. The two must
// change together, since written name lengths come from here.
std::size_t TerminatedSize(std::u16string_view units) { return (units.size() + 1) * 2; }

// The UTF-16LE text at `at` up to its zero unit, at then behind that unit;
// false when the bytes end before the unit.
bool ReadTerminatedText(std::span<const std::uint8_t> bytes, std::size_t& at, std::u16string& units) {
    units = UnitsUpToZero(bytes.subspan(at));
    // The terminator is counted whether or not it was found, and that is what exposes a missing
    // one: 2 bytes holding one nonzero unit move at by 4, past the end. After a false result at
    // may lie outside the bytes and must not be used for another read.
    at += TerminatedSize(units);
    return at <= bytes.size();
}

// A name as it is read: up to its zero unit, short enough that its length
// with the terminator fits the WORD it is written with.
std::u16string NameFrom(std::span<const std::uint8_t> bytes) {
    std::u16string name = UnitsUpToZero(bytes);
    // A field of 65534 bytes without a zero unit gives 32767 units, and 65536 bytes with the
    // terminator, one more than a WORD holds. With the terminator inside the field there are at
    // most 32766 units, which fit.
    if (TerminatedSize(name) > 0xFFFF) Refuse("a name without a terminator fills its whole length field");
    return name;
}

// Reads a body with the cursor's checks; every length is a claim.
class TBodyReader {
public:
    // The reader keeps a view, so the object whose body it reads must outlive it.
    explicit TBodyReader(std::span<const std::uint8_t> body)
        : body_(body), cursor_(0, static_cast<std::int64_t>(body.size())) {}

    // Hands out the next count bytes and moves behind them. The check precedes both the casts and
    // the subspan, so a length claimed by the file cannot reach outside the body; a count of 0
    // gives an empty span and leaves the cursor where it is.
    std::span<const std::uint8_t> Take(std::uint64_t count) {
        if (!cursor_.Fits(count)) Refuse("a record runs past its object");
        const auto at = static_cast<std::size_t>(cursor_.Position());
        if (count > 0) cursor_.Advance(static_cast<std::int64_t>(count));
        return body_.subspan(at, static_cast<std::size_t>(count));
    }
    std::uint16_t Word() { return Platform::GetLE16(Take(2).data()); }
    std::uint32_t DWord() { return Platform::GetLE32(Take(4).data()); }

private:
    std::span<const std::uint8_t> body_;
    Platform::TWalkCursor cursor_;
};

void ReadContentDescription(const TAsfObject& object, std::vector<TAsfAttribute>& out) {
    TBodyReader reader(object.Body());
    std::array<std::uint16_t, 5> lengths{};
    // All five lengths stand before the first text, so they have to be read in a loop of their
    // own.
    for (auto& length : lengths) length = reader.Word();
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // Take runs even when the text turns out empty, for the next field starts behind these
        // bytes. The text is cut at its first zero unit and gets a fresh terminator below, so a
        // field stored without one reads the same.
        const std::u16string text = UnitsUpToZero(reader.Take(lengths[i]));
        if (text.empty()) continue;
        std::vector<std::uint8_t> value;
        PutUnits(value, text);
        out.push_back({0, 0, std::u16string(kDescriptionNames[i]), TAttrType::String, std::move(value)});
    }
}

void ReadExtendedDescription(const TAsfObject& object, std::vector<TAsfAttribute>& out) {
    TBodyReader reader(object.Body());
    const std::uint16_t count = reader.Word();
    for (std::uint16_t i = 0; i < count; ++i) {
        TAsfAttribute attribute;
        // The inner call reads the length and the outer one takes that many bytes. The name
        // precedes the type and the value here, unlike in ReadRecords, where all lengths come
        // first.
        attribute.Name = NameFrom(reader.Take(reader.Word()));
        attribute.Type = ApiTypeOf(reader.Word());
        attribute.Value = NormalisedValue(attribute.Type, reader.Take(reader.Word()));
        out.push_back(std::move(attribute));
    }
}

// Reads both record objects, which share one layout: language, stream, name length, type, data
// length, then the name and the data. Only the library gives the first WORD a meaning; for the
// metadata object it is read to keep the position and then replaced by 0.
void ReadRecords(const TAsfObject& object, bool library, std::vector<TAsfAttribute>& out) {
    TBodyReader reader(object.Body());
    const std::uint16_t count = reader.Word();
    for (std::uint16_t i = 0; i < count; ++i) {
        TAsfAttribute attribute;
        const std::uint16_t language = reader.Word();
        attribute.Language = library ? language : 0;
        attribute.Stream = reader.Word();
        const std::uint16_t name_length = reader.Word();
        attribute.Type = ApiTypeOf(reader.Word());
        const std::uint32_t data_length = reader.DWord();
        attribute.Name = NameFrom(reader.Take(name_length));
        attribute.Value = NormalisedValue(attribute.Type, reader.Take(data_length));
        out.push_back(std::move(attribute));
    }
}

// Writes the data length as a DWORD, then the data. A Bool must be in its normalised form of 4
// bytes, because it is read back as a DWORD before it is narrowed to a WORD.
void PutValueForRecord(std::vector<std::uint8_t>& out, const TAsfAttribute& attribute) {
    if (attribute.Type == TAttrType::Bool) {  // 2 bytes in these objects
        Platform::PutLE32(out, 2);
        Platform::PutLE16(out, Platform::GetLE32(attribute.Value.data()) != 0 ? 1 : 0);
    } else {
        Platform::PutLE32(out, static_cast<std::uint32_t>(attribute.Value.size()));
        out.insert(out.end(), attribute.Value.begin(), attribute.Value.end());
    }
}

void PutRecord(std::vector<std::uint8_t>& out, const TAsfAttribute& attribute, bool library) {
    Platform::PutLE16(out, library ? attribute.Language : 0);
    Platform::PutLE16(out, attribute.Stream);
    Platform::PutLE16(out, static_cast<std::uint16_t>(TerminatedSize(attribute.Name)));
    Platform::PutLE16(out, FileTypeOf(attribute.Type));
    // The name stands between the data length and the data, so both are built aside first and then
    // split after the 4 length bytes. The length thus stays right for a Bool, whose written size
    // differs from Value.size().
    std::vector<std::uint8_t> value;
    PutValueForRecord(value, attribute);
    out.insert(out.end(), value.begin(), value.begin() + 4);  // data length, then the name, then the data
    PutUnits(out, attribute.Name);
    out.insert(out.end(), value.begin() + 4, value.end());
}

// The length is a WORD, so this relies on Place having sent values above kMaxShortValue to the
// library. A Bool keeps its 4 bytes here, unlike in a record.
void PutDescriptor(std::vector<std::uint8_t>& out, const TAsfAttribute& attribute) {
    Platform::PutLE16(out, static_cast<std::uint16_t>(TerminatedSize(attribute.Name)));
    PutUnits(out, attribute.Name);
    Platform::PutLE16(out, FileTypeOf(attribute.Type));
    Platform::PutLE16(out, static_cast<std::uint16_t>(attribute.Value.size()));
    out.insert(out.end(), attribute.Value.begin(), attribute.Value.end());
}

// A body that begins with a WORD count of its records.
std::vector<std::uint8_t> CountedBody(std::size_t count, const std::vector<std::uint8_t>& records) {
    // Without records there is no body at all, not even a count of 0.
    if (count == 0) return {};
    if (count > 0xFFFF) throw Platform::EWriteError("more than 65535 ASF attributes in one object");
    std::vector<std::uint8_t> body;
    Platform::PutLE16(body, static_cast<std::uint16_t>(count));
    body.insert(body.end(), records.begin(), records.end());
    return body;
}

}  // namespace

// Sizes of the in-memory form, hence 4 for a Bool although records store it in 2. A result of 0
// means that the type has no fixed size.
std::size_t FixedValueSize(TAttrType type) {
    switch (type) {
    case TAttrType::DWord:
    case TAttrType::Bool:
        return 4;
    case TAttrType::QWord:
        return 8;
    case TAttrType::Word:
        return 2;
    case TAttrType::Guid:
        return 16;
    case TAttrType::String:
    case TAttrType::Binary:
        break;
    }
    return 0;
}

// Gives a value the form that the writing code expects. A text ends at its first zero unit and has
// exactly one terminator, so empty input becomes 2 zero bytes. A Bool of any length becomes a
// DWORD of 0 or 1: the bytes 00 01 give 01 00 00 00, and no bytes give 0. Other types keep their
// bytes, whatever their number.
std::vector<std::uint8_t> NormalisedValue(TAttrType type, std::span<const std::uint8_t> value) {
    std::vector<std::uint8_t> out;
    if (type == TAttrType::String) {
        PutUnits(out, UnitsUpToZero(value));
    } else if (type == TAttrType::Bool) {
        Platform::PutLE32(out, std::any_of(value.begin(), value.end(), [](std::uint8_t b) { return b != 0; }) ? 1 : 0);
    } else {
        out.assign(value.begin(), value.end());
    }
    return out;
}

// The content description is read in a pass of its own, so its texts lead the list wherever the
// object stands. When the list is written back in this order, they claim their fields before other
// attributes of the same name.
std::vector<TAsfAttribute> ReadAttributes(const TAsfHeader& header) {
    std::vector<TAsfAttribute> attributes;
    for (const TAsfObject& child : header.Children)
        if (child.Is(AsfId::ContentDescription)) ReadContentDescription(child, attributes);
    for (std::size_t i = 0; i < header.Children.size(); ++i) {
        const TAsfObject& child = header.Children[i];
        if (child.Is(AsfId::ExtendedContentDescription)) ReadExtendedDescription(child, attributes);
        // The extension's inner objects are read at the place of the extension among the children,
        // which keeps the order of the file. An index that matches no child, such as a negative
        // one, skips them.
        if (static_cast<int>(i) != header.ExtensionIndex) continue;
        for (const TAsfObject& inner : header.ExtensionChildren) {
            if (inner.Is(AsfId::Metadata)) ReadRecords(inner, false, attributes);
            else if (inner.Is(AsfId::MetadataLibrary)) ReadRecords(inner, true, attributes);
        }
    }
    return attributes;
}

// Takes the WORD that begins the first language list long enough to hold one; a shorter list is
// passed over, and 0 means that none was found.
std::uint16_t LanguageCount(const TAsfHeader& header) {
    for (const TAsfObject& inner : header.ExtensionChildren)
        if (inner.Is(AsfId::LanguageList) && inner.Bytes.size() >= static_cast<std::size_t>(kObjectHeaderSize) + 2)
            return Platform::GetLE16(inner.Body().data());
    return 0;
}

namespace {

// Sorts attributes, in order, into the objects that hold them: the content
// description takes the first non-empty text of each of its five fields,
// the extended content description the first of each other stream-0 name,
// the metadata object the first of each (stream, name) of another stream,
// and the metadata library the rest (languages, GUIDs, long values and
// repeats).
struct TAttributeSorter {
    // Points into the caller's attributes instead of copying them, so these must stay in place
    // until DescriptionBody has run.
    std::array<const TAsfAttribute*, 5> Description{};
    std::set<std::u16string> ExtendedNames;
    std::set<std::pair<std::uint16_t, std::u16string>> MetadataNames;
    std::vector<std::uint8_t> Extended, Metadata, Library;
    std::size_t ExtendedCount = 0, MetadataCount = 0, LibraryCount = 0;

    // The tests go from what only the library can hold to the narrower places. The size test also
    // guards the WORD lengths of the description and of the descriptors, so it must come before
    // any attempt to place an attribute there. A metadata record is written with language 0, so an
    // attribute with another language would lose it there.
    void Place(const TAsfAttribute& attribute) {
        if (attribute.Language != 0 || attribute.Type == TAttrType::Guid || attribute.Value.size() > kMaxShortValue) {
            ToLibrary(attribute);
        } else if (attribute.Stream != 0) {
            PlaceOnStream(attribute);
        } else if (!PlaceInDescription(attribute) && !PlaceInExtended(attribute)) {
            ToLibrary(attribute);
        }
    }

    void ToLibrary(const TAsfAttribute& attribute) {
        PutRecord(Library, attribute, true);
        ++LibraryCount;
    }

    void PlaceOnStream(const TAsfAttribute& attribute) {
        // The insertion is both the test and the claim: it fails when the pair is already there.
        // The same name on two streams makes two pairs, and both stay in the metadata object.
        if (!MetadataNames.insert({attribute.Stream, attribute.Name}).second) {
            ToLibrary(attribute);
            return;
        }
        PutRecord(Metadata, attribute, false);
        ++MetadataCount;
    }

    // An empty text there would read as no text at all.
    bool PlaceInDescription(const TAsfAttribute& attribute) {
        const auto named = std::find(kDescriptionNames.begin(), kDescriptionNames.end(), attribute.Name);
        if (named == kDescriptionNames.end()) return false;
        const auto field = static_cast<std::size_t>(named - kDescriptionNames.begin());
        // A value of 2 bytes is just the terminator. A refused attribute is still offered to
        // PlaceInExtended, so a Title that is empty or not a text can end up there while the field
        // remains free for a later one.
        if (attribute.Type != TAttrType::String || attribute.Value.size() <= 2 || Description[field]) return false;
        Description[field] = &attribute;
        return true;
    }

    // A description field already taken goes to the library.
    bool PlaceInExtended(const TAsfAttribute& attribute) {
        const auto named = std::find(kDescriptionNames.begin(), kDescriptionNames.end(), attribute.Name);
        const bool in_description = named != kDescriptionNames.end() &&
                                    Description[static_cast<std::size_t>(named - kDescriptionNames.begin())];
        // The description is tested first, so a repeat of a taken field does not claim the name in
        // ExtendedNames. With the titles "", "A" and "B" in that order, the first goes to the
        // extended object, "A" to the description and "B" to the library.
        if (in_description || !ExtendedNames.insert(attribute.Name).second) return false;
        PutDescriptor(Extended, attribute);
        ++ExtendedCount;
        return true;
    }

    // The five lengths, then the five texts; empty when no field is taken.
    std::vector<std::uint8_t> DescriptionBody() const {
        std::vector<std::uint8_t> body;
        if (std::none_of(Description.begin(), Description.end(), [](const TAsfAttribute* a) { return a != nullptr; }))
            return body;
        // A free field still needs its length of 0, as the reader expects five. With only the
        // title "A" the lengths are 4, 0, 0, 0, 0 and the body has 10 + 4 = 14 bytes.
        for (const TAsfAttribute* field : Description)
            Platform::PutLE16(body, field ? static_cast<std::uint16_t>(field->Value.size()) : 0);
        for (const TAsfAttribute* field : Description)
            if (field) body.insert(body.end(), field->Value.begin(), field->Value.end());
        return body;
    }
};

}  // namespace

TMetadataObjects BuildMetadataObjects(std::span<const TAsfAttribute> attributes) {
    TAttributeSorter sorter;
    // The loop variable has to be a reference: the sorter keeps its address, and a copy would be
    // gone by the time DescriptionBody reads it.
    for (const TAsfAttribute& attribute : attributes) sorter.Place(attribute);
    TMetadataObjects objects;
    objects.ContentDescription = sorter.DescriptionBody();
    objects.ExtendedContentDescription = CountedBody(sorter.ExtendedCount, sorter.Extended);
    objects.Metadata = CountedBody(sorter.MetadataCount, sorter.Metadata);
    objects.MetadataLibrary = CountedBody(sorter.LibraryCount, sorter.Library);
    return objects;
}

// Layout: the type byte, the data length as a DWORD, both terminated texts, the data. With
// "image/png", no description and 100 bytes of data that is 5 + 20 + 2 + 100 = 127 bytes.
std::vector<std::uint8_t> EncodePictureValue(const TAsfPictureValue& picture) {
    std::vector<std::uint8_t> value;
    value.push_back(picture.PictureType);
    Platform::PutLE32(value, static_cast<std::uint32_t>(picture.Data.size()));
    PutUnits(value, picture.MIMEType);
    PutUnits(value, picture.Description);
    value.insert(value.end(), picture.Data.begin(), picture.Data.end());
    return value;
}

// Returns nothing for a malformed value instead of throwing. The order of the tests matters: the
// second text is read only if the first one ended inside the value, and the subtraction cannot
// wrap because both did. Bytes behind the declared data are ignored.
std::optional<TAsfPictureValue> DecodePictureValue(std::span<const std::uint8_t> value) {
    constexpr std::size_t kHead = 5;
    if (value.size() < kHead) return std::nullopt;
    TAsfPictureValue picture;
    picture.PictureType = value[0];
    const std::uint32_t data_length = Platform::GetLE32(value.data() + 1);
    std::size_t at = kHead;
    // The data must be all there, as long as the value declares it.
    if (!ReadTerminatedText(value, at, picture.MIMEType) || !ReadTerminatedText(value, at, picture.Description) ||
        data_length > value.size() - at)
        return std::nullopt;
    picture.Data = value.subspan(at, data_length);
    return picture;
}

// Rewrites a picture with a 17-byte head into the form of EncodePictureValue, whose head has 5, so
// the result is 12 bytes shorter. From the head only the type at byte 4 and the data length at
// bytes 9 to 12 are used.
std::vector<std::uint8_t> FlatPictureFromBuffer(std::span<const std::uint8_t> buffer) {
    constexpr std::size_t kHead = 17;
    if (buffer.size() < kHead) Refuse("a picture buffer shorter than its head");
    TAsfPictureValue picture;
    picture.PictureType = buffer[4];
    const std::uint32_t data_length = Platform::GetLE32(buffer.data() + 9);
    std::size_t at = kHead;
    if (!ReadTerminatedText(buffer, at, picture.MIMEType) || !ReadTerminatedText(buffer, at, picture.Description))
        Refuse("a picture text without its terminator");
    // Stricter than DecodePictureValue: extra bytes are refused as well as missing ones. As at
    // lies within the buffer here, the difference cannot wrap.
    if (buffer.size() - at != data_length) Refuse("the picture data does not end the buffer");
    picture.Data = buffer.subspan(at);
    return EncodePictureValue(picture);
}

// The units carry no terminator; PutUnits adds it when a value or a name is written.
std::u16string ToUtf16(std::string_view utf8) {
    const std::vector<std::uint8_t> bytes = Platform::TEncoding::UTF16LE().GetBytes(utf8);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units.push_back(Platform::GetLE16(bytes.data() + i));
    return units;
}

// Every unit is passed on, a zero unit too, so a text taken from a stored value should first be
// cut at its terminator.
std::string ToUtf8(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : text) Platform::PutLE16(bytes, unit);
    return Platform::TEncoding::UTF16LE().GetString(bytes);
}

}  // namespace WmaTags
