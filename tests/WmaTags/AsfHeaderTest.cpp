// The ASF header reader and writer on hand-built headers: what it refuses,
// the attribute list it reads, where each attribute is written, and the
// picture buffer turned into the file's flat form.
#include <gtest/gtest.h>

#include <functional>

#include "AsfFixtures.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "WmaTags/AsfAttributes.h"

using namespace WmaTags;
using asftest::Bytes;

namespace {

// Reads a file held in memory as the editor reads one.
std::vector<TAsfAttribute> ReadFile(const Bytes& file) {
    // Three steps in a fixed order: ReadHeaderObject takes the header's bytes from the stream,
    // ParseHeader splits them into child objects, and ReadAttributes turns those into the list. An
    // exception from one of them passes through to the caller, so a refusal test built on this
    // does not tell which step threw.
    Platform::TMemoryStream stream(file);
    return ReadAttributes(ParseHeader(ReadHeaderObject(stream)));
}

// Overwrites eight bytes in place and never grows the vector, so at + 8 must not pass its end. The
// refusal cases use it on the 64-bit size that follows an object's 16-byte GUID, hence offsets
// such as 16 or fp + 16.
void PutLE64At(Bytes& bytes, std::size_t at, std::uint64_t value) {
    Bytes v;
    Platform::PutLE64(v, value);
    std::copy(v.begin(), v.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Builds an expected attribute for whole-value comparison. The value is given exactly as the
// reader returns it: texts with their terminator, Booleans as four bytes.
TAsfAttribute Attr(std::uint16_t stream, const std::string& name, TAttrType type, Bytes value,
                   std::uint16_t language = 0) {
    return TAsfAttribute{stream, language, ToUtf16(name), type, std::move(value)};
}

Bytes Dword(std::uint32_t v) {
    Bytes out;
    Platform::PutLE32(out, v);
    return out;
}

}  // namespace

// Each case damages one field of a header that reads well and expects EReadError. The damage is
// done at byte offsets worked out below, so a change to the fixture's layout or to the two
// metadata objects means working them out again.
TEST(AsfHeader, RefusesHeadersThatLie) {
    const Bytes ecd = asftest::Object(AsfId::ExtendedContentDescription,
                                      asftest::ExtendedDescription({{"WM/Genre", 0, asftest::Utf16z("Rock")}}));
    const Bytes meta = asftest::Object(AsfId::Metadata, asftest::Records({{0, 1, "X", 3, Dword(1)}}));
    const Bytes good = asftest::SmallAsf({ecd}, meta);
    // The undamaged file has to read as two attributes, one descriptor and one record. Without
    // this check a broken fixture would throw in each case and the test would pass for the wrong
    // reason.
    ASSERT_EQ(ReadFile(good).size(), 2u);
    // The header object's fixed part is 24 + 4 + 2 = 30 bytes, so the file properties start at 30,
    // the stream properties at 30 + 104 = 134 and the extended description at 134 + 78 = 212. That
    // object is 24 + 2 + 2 + 18 + 2 + 2 + 10 = 60 bytes long, which puts the header extension at
    // 272.
    const std::size_t fp = 30, sp = fp + 104, ecd_at = sp + 78, he = ecd_at + ecd.size();
    const std::size_t header_size = Platform::GetLE64(good.data() + 16);

    // Some offsets traced: byte 24 is the low byte of the child count and byte 29 the second
    // reserved byte. In the extended description, 24 skips the object header, 2 the count, 2 the
    // name length and 18 the name "WM/Genre" with its terminator; there stands the type, and the
    // value length two bytes later. In the extension, he + 42 is the data size, its children begin
    // at he + 46, and 24 + 2 + 8 further on is the record's data length.
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"cut inside the header object's head", [](Bytes& b) { b.resize(20); }},
        {"cut inside the header", [&](Bytes& b) { b.resize(header_size - 10); }},
        {"no data object behind the header", [&](Bytes& b) { b.resize(header_size + 10); }},
        {"not a header object", [](Bytes& b) { b[0] ^= 0xFF; }},
        {"header size past the end of the file", [](Bytes& b) { PutLE64At(b, 16, b.size() + 1); }},
        {"header size below its fixed part", [](Bytes& b) { PutLE64At(b, 16, 29); }},
        {"header size of 2^64 - 1", [](Bytes& b) { PutLE64At(b, 16, ~std::uint64_t{0}); }},
        {"child count one too many", [](Bytes& b) { b[24] += 1; }},
        {"child count one too few", [](Bytes& b) { b[24] -= 1; }},
        {"second reserved byte not 2", [](Bytes& b) { b[29] = 3; }},
        {"child smaller than an object header", [&](Bytes& b) { PutLE64At(b, fp + 16, 23); }},
        {"child running past the header", [&](Bytes& b) { PutLE64At(b, sp + 16, header_size); }},
        {"child size of 2^63", [&](Bytes& b) { PutLE64At(b, sp + 16, std::uint64_t{1} << 63); }},
        {"no file properties", [&](Bytes& b) { b[fp] ^= 0xFF; }},
        {"no stream properties", [&](Bytes& b) { b[sp] ^= 0xFF; }},
        {"extension data size that lies", [&](Bytes& b) { b[he + 42] += 2; }},
        {"descriptor count past the object", [&](Bytes& b) { b[ecd_at + 24] = 2; }},
        {"descriptor value past the object", [&](Bytes& b) { b[ecd_at + 24 + 2 + 2 + 18 + 2] = 0xFF; }},
        {"unknown data type", [&](Bytes& b) { b[ecd_at + 24 + 2 + 2 + 18] = 7; }},
        {"record data past the object", [&](Bytes& b) { b[he + 46 + 24 + 2 + 8] = 0xFF; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so damage never adds up. The case's name goes into the
        // failure message because the loop would otherwise not show which one failed.
        Bytes file = good;
        c.change(file);
        EXPECT_THROW(ReadFile(file), Platform::EReadError) << c.name;
    }
}

// The extended description stands before the content description in this file, yet Title and
// Author are expected first. The list's order therefore comes from the kind of object (content
// description, extended description, metadata, library) and not from where the objects stand.
// Attribute indexes depend on this order.
TEST(AsfHeader, ReadsEveryObjectIntoOneListInItsOrder) {
    Bytes odd = asftest::Utf16z("Odd");
    odd.push_back('!');  // an odd length: the last byte is dropped
    const Bytes file = asftest::SmallAsf(
        {asftest::Object(AsfId::ExtendedContentDescription,
                         asftest::ExtendedDescription({{"WM/AlbumTitle", 0, asftest::Utf16z("Album")},
                                                       {"WM/Track", 3, Dword(4)},
                                                       {"IsVBR", 2, Dword(7)},
                                                       {"Odd", 0, odd}})),
         asftest::Object(AsfId::ContentDescription, asftest::ContentDescription("T", "A"))},
        test::Concat(asftest::Object(AsfId::Metadata, asftest::Records({{0, 2, "Flag", 2, {1, 0}}})),
                     asftest::Object(AsfId::MetadataLibrary,
                                     asftest::Records({{0, 0, "Id", 6, Bytes(16, 9)}, {0, 0, "Text", 0, {'a', 0}}}))));
    // Values come back in one form whatever object held them. IsVBR is stored as 7 and reads as 1;
    // Flag is stored in two bytes and reads as four. The content description yields just the two
    // texts it was given; its other fields add no empty attributes. Since the vectors are compared
    // whole, an extra attribute or a different order fails too.
    const std::vector<TAsfAttribute> expected = {
        Attr(0, "Title", TAttrType::String, asftest::Utf16z("T")),
        Attr(0, "Author", TAttrType::String, asftest::Utf16z("A")),
        Attr(0, "WM/AlbumTitle", TAttrType::String, asftest::Utf16z("Album")),
        Attr(0, "WM/Track", TAttrType::DWord, Dword(4)),
        Attr(0, "IsVBR", TAttrType::Bool, Dword(1)),
        Attr(0, "Odd", TAttrType::String, asftest::Utf16z("Odd")),
        Attr(2, "Flag", TAttrType::Bool, Dword(1)),
        Attr(0, "Id", TAttrType::Guid, Bytes(16, 9)),
        Attr(0, "Text", TAttrType::String, asftest::Utf16z("a")),  // a terminator is added
    };
    EXPECT_EQ(ReadFile(file), expected);
}

namespace {

// Finds where an attribute was written by reading it back. Each body is put alone into an
// otherwise empty header, and the place whose reading gives an equal attribute is named. Equality
// covers stream, language, name, type and value, so an attribute that was written but altered
// counts as "nowhere". If two places held it, the later one in the table would be returned.
const char* PlaceOf(const TMetadataObjects& objects, const TAsfAttribute& attribute) {
    const struct {
        const char* name;
        const TGuid& id;
        const Bytes& body;
        bool in_extension;
    } places[] = {
        {"CD", AsfId::ContentDescription, objects.ContentDescription, false},
        {"ECD", AsfId::ExtendedContentDescription, objects.ExtendedContentDescription, false},
        {"Meta", AsfId::Metadata, objects.Metadata, true},
        {"Lib", AsfId::MetadataLibrary, objects.MetadataLibrary, true},
    };
    const char* found = "nowhere";
    for (const auto& place : places) {
        // An empty body means that there is no such object to write, so there is nothing to read
        // from it.
        if (place.body.empty()) continue;
        TAsfHeader header;
        // Metadata and the metadata library are children of the header extension, so they need an
        // extension object among the top-level children, with ExtensionIndex pointing at it. The
        // header is filled by hand and goes straight to ReadAttributes, which is why file and
        // stream properties can be left out here.
        if (place.in_extension) {
            header.Children = {MakeObject(AsfId::HeaderExtension, {})};
            header.ExtensionIndex = 0;
            header.ExtensionChildren = {MakeObject(place.id, place.body)};
        } else {
            header.Children = {MakeObject(place.id, place.body)};
        }
        for (const TAsfAttribute& read : ReadAttributes(header))
            if (read == attribute) found = place.name;
    }
    return found;
}

}  // namespace

// The rules the cases pin down: the content description takes the first non-empty text of its five
// names; the extended description takes other file-level values up to 65535 bytes, the most its
// 16-bit length can state; metadata takes the first of a name within a stream. What is left goes
// to the library: repeated names, other languages, GUIDs and longer values.
TEST(AsfHeader, EachAttributeGoesToTheFirstPlaceThatTakesIt) {
    const auto text = [](const std::string& name, const std::string& value, std::uint16_t stream = 0,
                         std::uint16_t language = 0) {
        return Attr(stream, name, TAttrType::String, asftest::Utf16z(value), language);
    };
    // Attributes and places match by position. Two cases are easy to misread: a second Title skips
    // the extended description and goes to the library, while a Title of type DWORD goes to the
    // extended description and leaves the content description free for the text behind it.
    const struct {
        const char* name;
        std::vector<TAsfAttribute> attributes;
        std::vector<std::string> places;
    } cases[] = {
        {"the five description texts",
         {text("Title", "t"), text("Author", "a"), text("Copyright", "c"), text("Description", "d"),
          text("Rating", "r")},
         {"CD", "CD", "CD", "CD", "CD"}},
        {"a second title", {text("Title", "1"), text("Title", "2")}, {"CD", "Lib"}},
        {"an empty title reads back only from the extended description", {text("Title", "")}, {"ECD"}},
        {"a title that is no text, then one that is",
         {Attr(0, "Title", TAttrType::DWord, Dword(5)), text("Title", "t")},
         {"ECD", "CD"}},
        {"names compare in their letter case", {text("Title", "1"), text("title", "2")}, {"CD", "ECD"}},
        {"a second name in the extended description", {text("WM/Genre", "1"), text("WM/Genre", "2")}, {"ECD", "Lib"}},
        {"another language", {text("Title", "t", 0, 1)}, {"Lib"}},
        {"a GUID", {Attr(0, "WM/MediaClassPrimaryID", TAttrType::Guid, Bytes(16, 1))}, {"Lib"}},
        {"a value of 65535 bytes and one over",
         {Attr(0, "A", TAttrType::Binary, Bytes(65535, 1)), Attr(0, "B", TAttrType::Binary, Bytes(65536, 1))},
         {"ECD", "Lib"}},
        {"stream attributes", {text("X", "1", 1), text("X", "2", 1), text("X", "3", 2)}, {"Meta", "Lib", "Meta"}},
        {"a stream attribute's name at file level", {text("X", "1", 1), text("X", "2")}, {"Meta", "ECD"}},
    };
    for (const auto& c : cases) {
        // The whole list is placed in one call, because where an attribute goes depends on those
        // before it. Placed one at a time, both of two equal names would land in the same object.
        const TMetadataObjects objects = BuildMetadataObjects(c.attributes);
        std::vector<std::string> places;
        for (const TAsfAttribute& attribute : c.attributes) places.push_back(PlaceOf(objects, attribute));
        EXPECT_EQ(places, c.places) << c.name;
    }
}

// Booleans take 4 bytes in the extended description and 2 in the header
// extension's records; names and texts carry their terminators.
TEST(AsfHeader, WritesRecordsInTheirOwnLayouts) {
    const std::vector<TAsfAttribute> attributes = {
        Attr(0, "IsVBR", TAttrType::Bool, Dword(1)),
        Attr(3, "Flag", TAttrType::Bool, Dword(1)),
        Attr(0, "Id", TAttrType::Guid, Bytes(16, 9)),
        Attr(0, "Title", TAttrType::String, asftest::Utf16z("T")),
    };
    // The results are bodies without the 24-byte object header, so they are compared with the
    // fixtures' bare records and not with asftest::Object. The input mixes the kinds on purpose,
    // to show that each body receives just its own.
    const TMetadataObjects objects = BuildMetadataObjects(attributes);
    EXPECT_EQ(test::Hex(objects.ExtendedContentDescription),
              test::Hex(asftest::ExtendedDescription({{"IsVBR", 2, {1, 0, 0, 0}}})));
    EXPECT_EQ(test::Hex(objects.Metadata), test::Hex(asftest::Records({{0, 3, "Flag", 2, {1, 0}}})));
    EXPECT_EQ(test::Hex(objects.MetadataLibrary), test::Hex(asftest::Records({{0, 0, "Id", 6, Bytes(16, 9)}})));
    EXPECT_EQ(test::Hex(objects.ContentDescription), "04 00 00 00 00 00 00 00 00 00 54 00 00 00");
}

// Objects the editor does not know must survive a save byte for byte, while the old description
// and both paddings are replaced or dropped. One unknown object stands at the top level and one
// inside the extension, since the two lists are rebuilt separately.
TEST(AsfHeader, RebuildsTheHeaderKeepingOtherObjects) {
    const Bytes unknown = asftest::Object(TGuid{1, 2, 3}, Bytes(7, 0x77));
    const Bytes inner_unknown = asftest::Object(TGuid{4, 5, 6}, Bytes(5, 0x55));
    const Bytes padding = asftest::Object(AsfId::Padding, Bytes(100, 0));
    const Bytes file = asftest::SmallAsf(
        {unknown, asftest::Object(AsfId::ContentDescription, asftest::ContentDescription("Old", "")), padding},
        test::Concat(inner_unknown, asftest::Object(AsfId::Padding, Bytes(10, 0))));
    Platform::TMemoryStream stream(file);
    const TAsfHeader header = ParseHeader(ReadHeaderObject(stream));

    TMetadataObjects objects = BuildMetadataObjects(std::vector{
        Attr(0, "Title", TAttrType::String, asftest::Utf16z("New")), Attr(1, "S", TAttrType::Word, {2, 0})});
    // 50 is the full size of the new padding object, its 24-byte header included, and 123456 is
    // the file size to be stored in the file properties. The result is parsed again, so the sizes
    // and counts written must also satisfy the reader.
    const Bytes built = BuildHeader(header, objects, 50, 123456);
    const TAsfHeader again = ParseHeader(built);
    std::vector<TGuid> ids;
    for (const TAsfObject& child : again.Children) ids.push_back(child.Id);
    // The new description where the old one was, the extension's padding
    // gone, one padding object at the end.
    EXPECT_EQ(ids, (std::vector<TGuid>{AsfId::FileProperties, AsfId::StreamProperties, TGuid{1, 2, 3},
                                       AsfId::ContentDescription, AsfId::HeaderExtension, AsfId::Padding}));
    EXPECT_EQ(again.Children[2].Bytes, unknown);
    EXPECT_EQ(again.Children.back().Bytes.size(), 50u);
    // The old extension held the unknown object and a padding object. The padding is gone, and the
    // metadata object for the stream attribute "S" follows the unknown one.
    ASSERT_EQ(again.ExtensionChildren.size(), 2u);
    EXPECT_EQ(again.ExtensionChildren[0].Bytes, inner_unknown);
    EXPECT_TRUE(again.ExtensionChildren[1].Is(AsfId::Metadata));
    EXPECT_EQ(Platform::GetLE64(again.Children[0].Bytes.data() + kFileSizeOffset), 123456u);
    EXPECT_EQ(ReadAttributes(again).size(), 2u);

    // Nothing to write: the objects go, an extension stays.
    const TAsfHeader bare = ParseHeader(BuildHeader(header, {}, 0, 1));
    // What remains is file properties, stream properties, the unknown object and the extension. A
    // padding of 0 writes no padding object at all.
    EXPECT_EQ(bare.Children.size(), 4u);
    EXPECT_EQ(bare.ExtensionChildren.size(), 1u);
}

// The buffer's head is 17 bytes: a 4-byte pointer, the type, another pointer, the 4-byte data
// length and a third pointer. The flat form keeps just type and length, 5 bytes, and then the same
// texts and data, so 31 bytes become 19. The texts are found by their order behind the head, and
// the pointers are never followed.
TEST(AsfHeader, PictureBufferBecomesTheFlatValueByPosition) {
    // Head: pointers that point nowhere, type 3, data length 2; then
    // "a/b", "d" and two data bytes.
    const Bytes buffer = test::FromHex(
        "EF BE AD DE 03 EF BE AD DE 02 00 00 00 EF BE AD DE"
        "61 00 2F 00 62 00 00 00 64 00 00 00 AA BB");
    EXPECT_EQ(test::Hex(FlatPictureFromBuffer(buffer)),
              test::Hex(test::FromHex("03 02 00 00 00 61 00 2F 00 62 00 00 00 64 00 00 00 AA BB")));

    const struct {
        const char* name;
        Bytes buffer;
    } refused[] = {
        {"shorter than its head", Bytes(16, 0)},
        {"MIME type without terminator", test::FromHex("00000000 03 00000000 00000000 00000000 6100")},
        {"description without terminator", test::FromHex("00000000 03 00000000 00000000 00000000 0000 6400")},
        {"data shorter than its length", test::FromHex("00000000 03 00000000 03000000 00000000 0000 0000 AABB")},
        {"data longer than its length", test::FromHex("00000000 03 00000000 01000000 00000000 0000 0000 AABB")},
    };
    // The data must be exactly as long as the head says: with two bytes present, a length of 3 and
    // one of 1 are both refused. DecodePictureValue below is more lenient and accepts bytes behind
    // the data.
    for (const auto& c : refused) EXPECT_THROW(FlatPictureFromBuffer(c.buffer), Platform::EReadError) << c.name;
}

// The value the file holds decodes to what it was built from; bytes behind
// the declared data are left out, and a value that ends early decodes to none.
TEST(AsfHeader, PictureValueDecodesWhatItsEncoderWrote) {
    const Bytes data = test::FromHex("AA BB");
    // The expected bytes equal those the buffer conversion above produces for the same picture, so
    // both ways of making a value agree on one format.
    const Bytes value = EncodePictureValue({3, u"a/b", u"d", data});
    EXPECT_EQ(test::Hex(value), test::Hex(test::FromHex("03 02 00 00 00 61 00 2F 00 62 00 00 00 64 00 00 00 AA BB")));
    const auto picture = DecodePictureValue(value);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->PictureType, 3);
    EXPECT_EQ(picture->MIMEType, u"a/b");
    EXPECT_EQ(picture->Description, u"d");
    EXPECT_EQ(Bytes(picture->Data.begin(), picture->Data.end()), data);

    Bytes longer = value;
    longer.push_back(0xCC);
    const auto trailing = DecodePictureValue(longer);
    ASSERT_TRUE(trailing);
    EXPECT_EQ(Bytes(trailing->Data.begin(), trailing->Data.end()), data);

    // Type and length take 5 bytes, so 4 are too few. In the second case the MIME type ends on
    // half a character, which must not be taken for a terminator. A bad value gives an empty
    // result here and no exception, unlike a bad picture buffer.
    const struct {
        const char* name;
        Bytes value;
    } none[] = {
        {"shorter than type and length", test::FromHex("03 00 00 00")},
        {"MIME type without terminator", test::FromHex("03 00000000 6100 62")},
        {"description without terminator", test::FromHex("03 00000000 0000 6400")},
        {"data shorter than its length", test::FromHex("03 03000000 0000 0000 AABB")},
    };
    for (const auto& c : none) EXPECT_FALSE(DecodePictureValue(c.value)) << c.name;
}
