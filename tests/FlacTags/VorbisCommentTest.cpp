// The comment list of a FLAC tag and the comment block body it writes.
#include <gtest/gtest.h>

#include "FlacFixture.h"
#include "FlacTags/FlacTag.h"
#include "Platform/Endian.h"
#include "Platform/MemoryStream.h"

using namespace FlacTags;

namespace {

std::string Comments(TFlacTag& tag) {
    std::string out;
    for (auto& c : tag.Comments) out += c->Name + "=" + c->GetAsText() + ";";
    return out;
}

// Fields of a body as NAME=value texts, and its vendor.
std::vector<std::string> Fields(const std::vector<std::uint8_t>& body, std::string* vendor = nullptr) {
    std::size_t pos = 0;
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
        fields.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(pos), body.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
    EXPECT_EQ(pos, body.size());
    return fields;
}

}  // namespace

TEST(VorbisComments, SetTextFindsTheFirstMatchWhateverTheCase) {
    TFlacTag tag;
    tag.SetText("Title", "x");
    tag.SetText("artist", "");  // empty value, no match: nothing
    EXPECT_EQ(Comments(tag), "Title=x;");

    tag.AddTextComment("ARTIST", "a1");
    tag.AddTextComment("Artist", "a2");
    tag.SetText("TITLE", "y");  // replaces the value, keeps the name
    tag.SetText("aRtIsT", "b");  // only the first match changes
    EXPECT_EQ(Comments(tag), "Title=y;ARTIST=b;Artist=a2;");

    tag.SetText("artist", "");  // deletes the first match
    EXPECT_EQ(Comments(tag), "Title=y;Artist=a2;");
    EXPECT_EQ(tag.Comments[1]->Index, 1);
}

TEST(VorbisComments, DeletingKeepsIndexesRight) {
    TFlacTag tag;
    tag.AddTextComment("A", "1");
    tag.AddTextComment("B", "2");
    tag.AddTextComment("C", "3");
    EXPECT_FALSE(tag.DeleteComment(3));
    EXPECT_FALSE(tag.DeleteComment(-1));
    EXPECT_TRUE(tag.DeleteComment(0));
    // The new first comment deletes itself through its own index.
    EXPECT_TRUE(tag.Comments[0]->SetAsText(""));
    EXPECT_EQ(Comments(tag), "C=3;");
    EXPECT_EQ(tag.Comments[0]->Index, 0);
    tag.DeleteAllComments();
    EXPECT_TRUE(tag.Comments.empty());
}

TEST(VorbisComments, BodyCarriesVendorCountAndFieldsWithControlBytesAsSpaces) {
    TFlacTag tag;
    tag.AddTextComment("TITLE", "tab\there\r\nline\x01");
    tag.AddComment("EMPTY");  // never given a value: left out
    tag.AddTextComment("Artist", "Zoë");
    bool written = false;
    const auto body = tag.BuildCommentBody(written);
    std::string vendor;
    EXPECT_EQ(Fields(body, &vendor), (std::vector<std::string>{"TITLE=tab here\r\nline ", "Artist=Zoë"}));
    EXPECT_TRUE(written);
    EXPECT_EQ(vendor, "reference libFLAC 1.1.0 20030126");
    EXPECT_EQ(tag.Vendor, vendor);

    TFlacTag empty;
    empty.Vendor = "own vendor";
    const auto empty_body = empty.BuildCommentBody(written);
    EXPECT_FALSE(written);
    EXPECT_EQ(flactest::Hex(empty_body), flactest::Hex({10, 0, 0, 0, 'o', 'w', 'n', ' ', 'v', 'e', 'n', 'd', 'o', 'r', 0, 0, 0, 0}));
}

TEST(VorbisComments, ParserReadsWhatTheBuilderWrites) {
    TFlacTag tag;
    tag.AddTextComment("TITLE", "Morning");
    tag.AddTextComment("comment", "a=b");
    tag.Vendor = "me";
    bool written = false;
    Platform::TMemoryStream body(tag.BuildCommentBody(written));

    TFlacTag read;
    read.ReadVorbisComments(body, true);
    EXPECT_EQ(Comments(read), "TITLE=Morning;COMMENT=a=b;");
    EXPECT_EQ(read.Vendor, "me");
    EXPECT_TRUE(read.HasComments);
    EXPECT_EQ(body.Position(), body.Size());

    body.SetPosition(0);
    TFlacTag names_only;
    names_only.ReadVorbisComments(body, false);
    EXPECT_TRUE(names_only.Comments.empty());
    EXPECT_EQ(names_only.Vendor, "me");
    EXPECT_EQ(body.Position(), body.Size());
}

// A field length with its top bit set counts as no field: nothing is taken
// for it and the next field is read from the following bytes.
TEST(VorbisComments, FieldLengthWithTopBitSetIsSkipped) {
    const std::vector<std::uint8_t> bytes = {2, 0, 0, 0, 'm', 'e', 3, 0, 0, 0,
                                             0xFF, 0xFF, 0xFF, 0xFF,
                                             0x00, 0x00, 0x00, 0x80,
                                             7, 0, 0, 0, 't', 'i', 't', 'l', 'e', '=', 'A'};
    Platform::TMemoryStream body(bytes);
    TFlacTag tag;
    tag.ReadVorbisComments(body, true);
    EXPECT_EQ(Comments(tag), "TITLE=A;");
    EXPECT_EQ(tag.Vendor, "me");
    EXPECT_EQ(body.Position(), body.Size());
}
