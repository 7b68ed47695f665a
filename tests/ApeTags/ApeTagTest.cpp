// The item list of TAPEv2Tag, the bytes it writes, and loading well-formed
// tags (including kinds it does not keep).
#include "ApeTags/ApeTag.h"

#include <gtest/gtest.h>

#include "ApeFixtures.h"
#include "Platform/Endian.h"
#include "Platform/MemoryStream.h"
#include "support/TestSupport.h"

using ApeTags::TAPEv2FrameKind;
using ApeTags::TAPEv2Tag;
using apetest::Bytes;
using apetest::RawItem;
using apetest::RawTag;

namespace {

std::string Value(const ApeTags::TAPEv2Frame& frame) {
    const auto& bytes = frame.Stream.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Keys(const TAPEv2Tag& tag) {
    std::vector<std::string> keys;
    for (const auto& frame : tag.Frames) keys.push_back(frame->Name);
    return keys;
}

}  // namespace

TEST(ApeTag, ItemListOperations) {
    TAPEv2Tag tag;
    tag.AddTextFrame("Title", "one");
    tag.AddTextFrame("Cover", "c.jpg");
    tag.AddTextFrame("Title", "two");  // appended, not merged
    tag.AddTextFrame("Empty", "");
    EXPECT_EQ(Keys(tag), (std::vector<std::string>{"Title", "Cover", "Title", "Empty"}));
    EXPECT_EQ(tag.FrameIndex("Title"), 0);
    EXPECT_EQ(tag.FrameIndex("cover"), -1);  // keys compare with their letter case
    EXPECT_EQ(tag.FrameIndex("Cover"), 1);

    // 9 bytes per item besides key and value.
    EXPECT_EQ(tag.CalculateItemsSize(), (9u + 5 + 3) + (9 + 5 + 5) + (9 + 5 + 3) + (9 + 5 + 0));
    EXPECT_EQ(tag.CalculateTagSize(), tag.CalculateItemsSize() + 32);

    EXPECT_FALSE(tag.DeleteFrame(-1));
    EXPECT_FALSE(tag.DeleteFrame(4));
    EXPECT_TRUE(tag.DeleteFrame(1));
    EXPECT_EQ(Keys(tag), (std::vector<std::string>{"Title", "Title", "Empty"}));
    tag.RemoveEmptyFrames();
    EXPECT_EQ(Keys(tag), (std::vector<std::string>{"Title", "Title"}));
    EXPECT_EQ(Value(*tag.Frames[1]), "two");

    // A binary item takes count bytes from the source's position and puts
    // the source back; a count beyond the source adds nothing.
    Platform::TMemoryStream source(apetest::TextBytes("0123456789"));
    source.SetPosition(3);
    ASSERT_NE(tag.AddBinaryFrame("Bin", source, 4), nullptr);
    EXPECT_EQ(source.Position(), 3);
    EXPECT_EQ(Value(*tag.Frames.back()), "3456");
    EXPECT_EQ(tag.Frames.back()->Format, TAPEv2FrameKind::fkBinary);
    EXPECT_EQ(tag.AddBinaryFrame("Bin", source, 8), nullptr);
    EXPECT_EQ(tag.Count(), 3);

    Platform::TMemoryStream picture(apetest::TextBytes("JPEGDATA"));
    picture.SetPosition(5);
    EXPECT_FALSE(tag.SetPictureFrame(3, picture, "d"));
    EXPECT_FALSE(tag.SetPictureFrame(-1, picture, "d"));
    ASSERT_TRUE(tag.AddPictureFrame("Cover", picture, "Cover Art (front)"));
    EXPECT_EQ(picture.Position(), 0);
    EXPECT_EQ(Value(*tag.Frames.back()), std::string("Cover Art (front)\0JPEGDATA", 26));

    tag.Clear();
    EXPECT_EQ(tag.Count(), 0);
    EXPECT_EQ(tag.TextEncoding, &Platform::TEncoding::UTF8());
}

// Items of a key in any letter case: the first one found (of a kind, when
// asked) takes the value in its place under the key as given, later ones go,
// other items stay where they are.
TEST(ApeTag, ItemsOfAKeyInAnyLetterCase) {
    TAPEv2Tag tag;
    tag.AddTextFrame("TITLE", "a");
    Platform::TMemoryStream bytes(apetest::TextBytes("xy"));
    tag.AddBinaryFrame("COVER", bytes, 2);
    tag.AddTextFrame("Album", "b");
    tag.AddTextFrame("title", "c");
    tag.AddTextFrame("cover", "d.jpg");
    tag.AddBinaryFrame("Cover", bytes, 2);
    tag.AddTextFrame("Titles", "e");
    EXPECT_EQ(tag.FindFrame("Title"), 0);
    EXPECT_EQ(tag.FindFrame("Title", TAPEv2FrameKind::fkNone, 1), 3);
    EXPECT_EQ(tag.FindFrame("Cover", TAPEv2FrameKind::fkText), 4);
    EXPECT_EQ(tag.FindFrame("Cover", TAPEv2FrameKind::fkBinary, 2), 5);
    EXPECT_EQ(tag.FindFrame("Comment"), -1);
    EXPECT_EQ(tag.FrameIndex("Title"), -1);  // the exact lookup stays exact

    // A text item for a key of a binary item (any kind asked): it becomes text.
    Platform::TMemoryStream pic(apetest::TextBytes("P"));
    tag.AddBinaryFrame("Comment", pic, 1);
    EXPECT_NE(tag.SetTextFrame("comment", "now text"), nullptr);
    EXPECT_EQ(tag.Frames.back()->Format, TAPEv2FrameKind::fkText);
    EXPECT_TRUE(tag.DeleteFrame(tag.Count() - 1));

    EXPECT_EQ(Value(*tag.SetTextFrame("Title", "new")), "new");
    EXPECT_EQ(Keys(tag), (std::vector<std::string>{"Title", "COVER", "Album", "cover", "Cover", "Titles"}));
    tag.SetTextFrame("Cover", "path", TAPEv2FrameKind::fkText);
    tag.KeepOnlyFrame(tag.FindFrame("Cover", TAPEv2FrameKind::fkBinary), "Cover", TAPEv2FrameKind::fkBinary);
    tag.KeepOnlyFrame(-1, "Cover");  // nothing found: nothing changes
    EXPECT_EQ(Keys(tag), (std::vector<std::string>{"Title", "Cover", "Album", "Cover", "Titles"}));
    EXPECT_EQ(tag.Frames[1]->Format, TAPEv2FrameKind::fkBinary);
    EXPECT_EQ(Value(*tag.Frames[3]), "path");
    tag.SetTextFrame("Genre", "Rock");
    EXPECT_EQ(Keys(tag), (std::vector<std::string>{"Title", "Cover", "Album", "Cover", "Titles", "Genre"}));
}

// A text item that receives a picture (a "Cover" item holding a path, say)
// must be written as binary: its bytes are no text, and readers refuse a
// text item that is not valid UTF-8.
TEST(ApeTag, SettingAPictureMakesTheItemBinary) {
    test::TempDir dir;
    const std::string path = dir / "t.ape";
    TAPEv2Tag tag;
    tag.AddTextFrame("Cover", "front.jpg");
    test::MakeImage(dir / "front.jpg", 16, 16);
    Platform::TMemoryStream picture(test::ReadFileBytes(dir / "front.jpg"));
    ASSERT_TRUE(tag.SetPictureFrame(0, picture, "Cover Art (front)"));
    EXPECT_EQ(tag.Frames[0]->Format, TAPEv2FrameKind::fkBinary);
    ASSERT_EQ(tag.SaveToFile(path), 0);
    EXPECT_EQ(apetest::MutagenItems(path),
              (std::vector<std::string>{apetest::PictureLine("Cover", "Cover Art (front)", dir / "front.jpg")}));
}

TEST(ApeTag, WrittenBytes) {
    test::TempDir dir;
    const std::string path = dir / "new.ape";  // does not exist yet: created
    TAPEv2Tag tag;
    tag.AddTextFrame("Title", "Tïtle");
    Platform::TMemoryStream bin(apetest::TextBytes("\x01\x02\x03"));
    tag.AddBinaryFrame("Bin", bin, 3);
    // An item whose value was filled directly, its kind never set.
    ApeTags::TAPEv2Frame* raw = tag.AddFrame("Raw");
    raw->Stream.WriteBytes(apetest::TextBytes("\xff\xfe"));
    tag.AddTextFrame("Dropped", "");
    ASSERT_EQ(tag.SaveToFile(path), 0);
    EXPECT_EQ(tag.Count(), 3);  // the empty item left the list too

    RawTag expected;
    expected.items = {{"Title", "T\xc3\xaftle", 0}, {"Bin", "\x01\x02\x03", 2}, {"Raw", "\xff\xfe", 2}};
    const Bytes file = test::ReadFileBytes(path);
    EXPECT_EQ(file, apetest::Build(expected));
    // Header and footer differ only in their flags; the size leaves the
    // header out.
    ASSERT_EQ(file.size(), 32u + (8 + 5 + 1 + 6) + (8 + 3 + 1 + 3) + (8 + 3 + 1 + 2) + 32);
    EXPECT_EQ(Platform::GetLE32(file.data() + 12), file.size() - 32);
    EXPECT_EQ(Platform::GetLE32(file.data() + 20), 0xA0000000u);
    EXPECT_EQ(Platform::GetLE32(file.data() + file.size() - 12), 0x80000000u);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 20, file.end() - 32));
}

TEST(ApeTag, LoadKeepsTextAndBinaryItemsOnly) {
    RawTag raw;
    raw.items = {{"Title", "Old", 0},  {"Link", "http://x", 4}, {"Odd", "zz", 6},
                 {"Pic", "d\0JPG", 2}, {"Empty", "", 0},        {"Tail", "end", 1}};
    raw.items[3].value = std::string("d\0JPG", 5);
    const Bytes prefix = apetest::TextBytes("audio bytes");
    Platform::TMemoryStream stream(
        apetest::Concat(apetest::Concat(prefix, apetest::Build(raw)), apetest::Id3v1Block("t")));
    stream.SetPosition(4);
    TAPEv2Tag tag;
    EXPECT_EQ(tag.LoadFromStream(stream), 0);  // a reserved kind marks the tag but does not fail it
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_TRUE(tag.Loaded);
    EXPECT_EQ(tag.Version, 2000u);
    EXPECT_EQ(tag.Flags, 0x80000000u);
    EXPECT_EQ(Keys(tag), (std::vector<std::string>{"Title", "Pic", "Empty", "Tail"}));
    EXPECT_EQ(tag.Frames[0]->Format, TAPEv2FrameKind::fkText);
    EXPECT_EQ(tag.Frames[1]->Format, TAPEv2FrameKind::fkBinary);
    EXPECT_EQ(Value(*tag.Frames[1]), std::string("d\0JPG", 5));
    EXPECT_EQ(Value(*tag.Frames[3]), "end");  // read-only bit ignored

    // Version 1000 tags without a header load too.
    raw.header = false;
    raw.version = 1000;
    Platform::TMemoryStream v1(apetest::Build(raw));
    EXPECT_EQ(tag.LoadFromStream(v1), 0);
    EXPECT_EQ(tag.Count(), 4);
    EXPECT_EQ(tag.Version, 1000u);

    // Too short for a footer, or no tag at all.
    Platform::TMemoryStream tiny(apetest::TextBytes("APETAGEX"));
    EXPECT_EQ(tag.LoadFromStream(tiny), 1);
    Platform::TMemoryStream none(Bytes(300, 'x'));
    EXPECT_EQ(tag.LoadFromStream(none), 1);
    EXPECT_EQ(tag.Count(), 0);
    EXPECT_FALSE(tag.Loaded);
}

TEST(ApeTag, LoadFromFileCodes) {
    test::TempDir dir;
    TAPEv2Tag tag;
    EXPECT_EQ(tag.LoadFromFile(dir / "missing.mp3"), 4);
    EXPECT_EQ(tag.LoadFromFile(dir.Path()), 4);  // a folder
    RawTag raw;
    raw.items = {{"Title", "x"}};
    test::WriteFileBytes(dir / "a.ape", apetest::Build(raw));
    EXPECT_EQ(tag.LoadFromFile(dir / "a.ape"), 0);
    EXPECT_EQ(tag.FileName, dir / "a.ape");
    raw.version = 3000;
    test::WriteFileBytes(dir / "b.ape", apetest::Build(raw));
    EXPECT_EQ(tag.LoadFromFile(dir / "b.ape"), 8);
    EXPECT_EQ(tag.FileName, dir / "b.ape");
    EXPECT_EQ(tag.Version, 3000u);
    test::WriteFileText(dir / "c.mp3", std::string(200, 'x'));
    EXPECT_EQ(tag.LoadFromFile(dir / "c.mp3"), 1);
    EXPECT_EQ(tag.FileName, "");
}

// Nothing with a value left: result 2, and the file (with its old tag)
// stays as it was.
TEST(ApeTag, SavingOnlyEmptyValuesChangesNothing) {
    test::TempDir dir;
    const std::string path = dir / "a.mp3";
    RawTag raw;
    raw.items = {{"Title", "kept"}};
    const Bytes before = apetest::Concat(apetest::TextBytes("audio"), apetest::Build(raw));
    test::WriteFileBytes(path, before);
    TAPEv2Tag tag;
    tag.AddTextFrame("Title", "");
    tag.AddTextFrame("Artist", "");
    EXPECT_EQ(tag.SaveToFile(path), 2);
    EXPECT_EQ(tag.Count(), 0);
    EXPECT_EQ(test::ReadFileBytes(path), before);
    EXPECT_EQ(tag.SaveToFile(dir / "never.mp3"), 2);
    EXPECT_FALSE(test::FileSize(dir / "never.mp3") >= 0);
}

// A tag that ends the file can hold the bytes "TAG" 128 bytes before the
// end (a value that starts so). They belong to the tag, not to an ID3v1
// block: the tag is found, and a save replaces it rather than writing the
// new tag into the middle of the old one.
TEST(ApeTag, TagEndingTheFileWithTagBytesWhereID3v1WouldStart) {
    test::TempDir dir;
    const std::string path = dir / "a.mp3";
    RawTag raw;
    raw.items = {{"Title", "old"}, {"Comment", "TAG" + std::string(93, 'x')}};
    const Bytes audio = apetest::TextBytes("audio bytes");
    const Bytes before = apetest::Concat(audio, apetest::Build(raw));
    ASSERT_TRUE(std::equal(before.end() - 128, before.end() - 125, "TAG"));
    test::WriteFileBytes(path, before);

    TAPEv2Tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), 0);
    EXPECT_EQ(Keys(tag), (std::vector<std::string>{"Title", "Comment"}));
    tag.AddTextFrame("Artist", "new");
    ASSERT_EQ(tag.SaveToFile(path), 0);
    RawTag expected = raw;
    expected.items.push_back({"Artist", "new"});
    EXPECT_EQ(test::ReadFileBytes(path), apetest::Concat(audio, apetest::Build(expected)));
}
