// The comment list of a FLAC tag and the comment block body it writes.
#include <gtest/gtest.h>

#include "FlacFixture.h"
#include "FlacTags/FlacTag.h"
#include "Platform/Endian.h"
#include "Platform/MemoryStream.h"

using namespace FlacTags;

namespace {

// Joins the comments in list order, so one comparison checks names, values and order together.
std::string Comments(TFlacTag& tag) {
    std::string out;
    for (auto& c : tag.Model.Comments) out += c->Name + "=" + c->GetAsText() + ";";
    return out;
}

// Fields of a body as NAME=value texts, and its vendor.
std::vector<std::string> Fields(const std::vector<std::uint8_t>& body, std::string* vendor = nullptr) {
    std::size_t pos = 0;
    // Reads at pos and moves past the number, so the calls have to follow the order of the body:
    // vendor length, field count, then a length before each field.
    auto le32 = [&]() {
        const std::uint32_t v = Platform::GetLE32(body.data() + pos);
        pos += 4;
        return v;
    };
    const std::uint32_t vendor_length = le32();
    if (vendor) vendor->assign(body.begin() + 4, body.begin() + 4 + vendor_length);
    pos += vendor_length;
    const std::uint32_t count = le32();
    std::vector<std::string> fields;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t n = le32();
        fields.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(pos),
                            body.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
    // Ending exactly here shows that nothing trails the fields, such as the framing bit that
    // closes an Ogg Vorbis comment header.
    EXPECT_EQ(pos, body.size());
    return fields;
}

}  // namespace

TEST(VorbisComments, SetTextFindsTheFirstMatchWhateverTheCase) {
    TFlacTag tag;
    tag.SetText("Title", "x");
    tag.SetText("artist", "");  // empty value, no match: nothing
    EXPECT_EQ(Comments(tag), "Title=x;");

    // AddTextComment appends without looking for a match, which is how two spellings of one name
    // get into the list. SetText would have changed the first one instead.
    tag.Model.AddTextComment("ARTIST", "a1");
    tag.Model.AddTextComment("Artist", "a2");
    tag.SetText("TITLE", "y");   // replaces the value, keeps the name
    tag.SetText("aRtIsT", "b");  // only the first match changes
    EXPECT_EQ(Comments(tag), "Title=y;ARTIST=b;Artist=a2;");

    tag.SetText("artist", "");  // deletes the first match
    EXPECT_EQ(Comments(tag), "Title=y;Artist=a2;");
    // This comment stood at index 2 until the one before it was deleted, so a deletion has to
    // renumber what follows.
    EXPECT_EQ(tag.Model.Comments[1]->Index, 1);
}

TEST(VorbisComments, DeletingKeepsIndexesRight) {
    TFlacTag tag;
    tag.Model.AddTextComment("A", "1");
    tag.Model.AddTextComment("B", "2");
    tag.Model.AddTextComment("C", "3");
    // Three comments have the indexes 0 to 2, so 3 is the first one past the end. It and a
    // negative index are refused.
    EXPECT_FALSE(tag.Model.DeleteComment(3));
    EXPECT_FALSE(tag.Model.DeleteComment(-1));
    EXPECT_TRUE(tag.Model.DeleteComment(0));
    // The new first comment deletes itself through its own index.
    EXPECT_TRUE(tag.Model.Comments[0]->SetAsText(""));
    // B had moved from index 1 to 0. Had it kept its old index, it would have deleted C and left
    // B=2 here.
    EXPECT_EQ(Comments(tag), "C=3;");
    EXPECT_EQ(tag.Model.Comments[0]->Index, 0);
    tag.Model.DeleteAllComments();
    EXPECT_TRUE(tag.Model.Comments.empty());
}

TEST(VorbisComments, BodyCarriesVendorCountAndFieldsWithControlBytesAsSpaces) {
    TFlacTag tag;
    // The tab and the 0x01 byte each become one space in the body, while the carriage return and
    // line feed stay as they are.
    tag.Model.AddTextComment("TITLE", "tab\there\r\nline\x01");
    tag.Model.AddComment("EMPTY");  // never given a value: left out
    tag.Model.AddTextComment("Artist", "Zoë");
    bool written = false;
    const auto body = tag.Model.BuildCommentBody(written);
    std::string vendor;
    EXPECT_EQ(Fields(body, &vendor), (std::vector<std::string>{"TITLE=tab here\r\nline ", "Artist=Zoë"}));
    EXPECT_TRUE(written);
    // No vendor was set on this tag, so the builder falls back to this text and stores it in the
    // model as well.
    EXPECT_EQ(vendor, "reference libFLAC 1.1.0 20030126");
    EXPECT_EQ(tag.Model.Vendor, vendor);

    TFlacTag empty;
    empty.Model.Vendor = "own vendor";
    const auto empty_body = empty.Model.BuildCommentBody(written);
    EXPECT_FALSE(written);
    // Without comments the body is still complete: the vendor length, ten vendor bytes and a count
    // of zero, 4 + 10 + 4 = 18 bytes. Only the written flag tells that it holds no field.
    EXPECT_EQ(flactest::Hex(empty_body),
              flactest::Hex({10, 0, 0, 0, 'o', 'w', 'n', ' ', 'v', 'e', 'n', 'd', 'o', 'r', 0, 0, 0, 0}));
}

TEST(VorbisComments, ParserReadsWhatTheBuilderWrites) {
    TFlacTag tag;
    tag.Model.AddTextComment("TITLE", "Morning");
    tag.Model.AddTextComment("comment", "a=b");
    tag.Model.Vendor = "me";
    bool written = false;
    Platform::TMemoryStream body(tag.Model.BuildCommentBody(written));

    TFlacTag read;
    read.Model.ReadVorbisComments(body, true);
    // The parser turns names to upper case, which AddTextComment does not, and splits at the first
    // equals sign: comment=a=b becomes the name COMMENT with the value a=b.
    EXPECT_EQ(Comments(read), "TITLE=Morning;COMMENT=a=b;");
    EXPECT_EQ(read.Model.Vendor, "me");
    EXPECT_TRUE(read.Model.HasComments);
    EXPECT_EQ(body.Position(), body.Size());

    // The first read left the stream at its end, so it has to be rewound before the second.
    body.SetPosition(0);
    TFlacTag names_only;
    // With false the fields are stepped over but not kept. The vendor is still read, and the
    // stream still ends up behind the whole body.
    names_only.Model.ReadVorbisComments(body, false);
    EXPECT_TRUE(names_only.Model.Comments.empty());
    EXPECT_EQ(names_only.Model.Vendor, "me");
    EXPECT_EQ(body.Position(), body.Size());
}

// A field length with its top bit set counts as no field: nothing is taken
// for it and the next field is read from the following bytes.
TEST(VorbisComments, FieldLengthWithTopBitSetIsSkipped) {
    const std::vector<std::uint8_t> bytes = {2,    0,    0,    0,    'm',  'e',  3,    0,    0,  0,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 7,  0,
                                             0,    0,    't',  'i',  't',  'l',  'e',  '=',  'A'};
    Platform::TMemoryStream body(bytes);
    TFlacTag tag;
    tag.Model.ReadVorbisComments(body, true);
    // Both skipped lengths use up a place in the field count, which is why the count has to
    // include them for the last field to be reached.
    EXPECT_EQ(Comments(tag), "TITLE=A;");
    EXPECT_EQ(tag.Model.Vendor, "me");
    EXPECT_EQ(body.Position(), body.Size());
}
