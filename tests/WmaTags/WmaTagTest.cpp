// The tag in memory: frames, texts, the picture buffer, and the result
// codes of a save that cannot happen.
#include <gtest/gtest.h>

#include "AsfFixtures.h"
#include "Platform/Endian.h"
#include "Platform/MemoryStream.h"
#include "WmaTags/MetadataEditor.h"
#include "WmaTags/WmaTag.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

using namespace WmaTags;
using test::Bytes;

// SetText looks a frame up by name without regard to case, so "TITLE" replaces the text of the
// frame that "Title" made, and that frame keeps the spelling it was created with. An empty text
// deletes the frame, and the frames behind it move up one place.
TEST(WmaTag, SetTextSetsTheFirstFrameOfANameInAnyCaseOrRemovesIt) {
    TWMATag tag;
    tag.SetText("Title", "one");
    tag.SetText("TITLE", "two");
    ASSERT_EQ(tag.Frames.size(), 1u);
    EXPECT_EQ(tag.Frames[0]->Name, "Title");
    EXPECT_EQ(tag.Frames[0]->GetAsText(), "two");
    // The stream holds UTF-16 with the low byte first and a two-byte terminator, so three
    // characters take 8 bytes.
    EXPECT_EQ(test::Hex(tag.Frames[0]->Stream.Bytes()), "74 00 77 00 6F 00 00 00");

    tag.SetText("WM/Genre", "");  // nothing to remove, nothing added
    tag.SetText("WM/Genre", "Rock");
    tag.SetText("WM/Year", "2024");
    tag.SetText("title", "");
    ASSERT_EQ(tag.Frames.size(), 2u);
    EXPECT_EQ(tag.Frames[0]->Name, "WM/Genre");
    EXPECT_EQ(tag.Frames[1]->Name, "WM/Year");
    EXPECT_EQ(tag.Frames[1]->Index, 1);  // renumbered
    // Two frames are left, so 0 and 1 are the valid indexes; 2 is the first one past the end.
    EXPECT_FALSE(tag.DeleteFrame(2));
    EXPECT_FALSE(tag.DeleteFrame(-1));
}

// Values are read low byte first and only as wide as the format: 34 12 FF as a word gives 0x1234
// and the third byte is ignored. Too few bytes give 0 instead of a partial number, and binary
// gives 0 even when four bytes are there.
TEST(WmaTag, NumbersReadAsTheirTypeSays) {
    const struct {
        std::uint8_t format;
        Bytes value;
        std::int64_t integer;
    } cases[] = {
        {WmaFormatDWord, {0x04, 0x03, 0x02, 0x01}, 0x01020304},
        {WmaFormatBool, {1, 0, 0, 0}, 1},
        {WmaFormatQWord, {1, 0, 0, 0, 0, 0, 0, 0x10}, 0x1000000000000001},
        {WmaFormatWord, {0x34, 0x12, 0xFF}, 0x1234},
        {WmaFormatDWord, {1, 2}, 0},  // shorter than its type
        {WmaFormatBinary, {1, 2, 3, 4}, 0},
    };
    for (const auto& c : cases) {
        TWMATagFrame frame(nullptr);
        frame.Format = c.format;
        frame.Stream.WriteBytes(c.value);
        EXPECT_EQ(frame.GetAsInteger(), c.integer) << int(c.format);
        // The text is the decimal form of the same number, so 0x1234 reads as "4660" and a value
        // that yields no number reads as "0", not as an empty text.
        EXPECT_EQ(frame.GetAsText(), std::to_string(c.integer)) << int(c.format);
    }
}

// The buffer starts with a packed 17-byte head: MIME pointer at 0, type byte at 4, description
// pointer at 5, data size at 9, data pointer at 13. Each pointer takes 4 bytes, and the two texts
// and the picture data follow.
TEST(WmaTag, PictureBufferHasItsHeadThenTextsThenData) {
    TWMATag tag;
    const int index = tag.AddFrame(WmaPicture)->Index;
    Bytes data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    Platform::TMemoryStream picture(data);
    // Reading from the current position would pick up only the last 500 bytes, which the size and
    // data checks below would show.
    picture.SetPosition(500);  // taken from its start all the same
    ASSERT_TRUE(tag.SetPicture(index, picture, "image/jpeg", 3, "Cover"));

    const Bytes& buffer = tag.Frames[0]->Stream.Bytes();
    // 17 for the head, 22 for "image/jpeg" and 12 for "Cover", both with terminators, and 1000 of
    // data: the parts start at 17, 39 and 51.
    ASSERT_EQ(buffer.size(), 1051u);
    EXPECT_EQ(tag.Frames[0]->Format, WmaFormatBinary);
    EXPECT_EQ(buffer[4], 3);
    EXPECT_EQ(Platform::GetLE32(buffer.data() + 9), 1000u);
    EXPECT_EQ(Bytes(buffer.begin() + 17, buffer.begin() + 39), asftest::Utf16z("image/jpeg"));
    EXPECT_EQ(Bytes(buffer.begin() + 39, buffer.begin() + 51), asftest::Utf16z("Cover"));
    EXPECT_EQ(Bytes(buffer.begin() + 51, buffer.end()), data);
    // The pointers hold where the three parts lie in this buffer.
    const auto low32 = [&](std::size_t offset) {
        // The head has room for 32 bits per pointer, so on a 64-bit build only the low half of an
        // address can be compared.
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer.data() + offset));
    };
    EXPECT_EQ(Platform::GetLE32(buffer.data()), low32(17));
    EXPECT_EQ(Platform::GetLE32(buffer.data() + 5), low32(39));
    EXPECT_EQ(Platform::GetLE32(buffer.data() + 13), low32(51));

    Platform::TMemoryStream out;
    std::string mime, description;
    std::uint8_t type = 0;
    ASSERT_TRUE(tag.GetPicture(index, out, mime, type, description));
    EXPECT_EQ(out.Bytes(), data);
    EXPECT_EQ(mime, "image/jpeg");
    EXPECT_EQ(description, "Cover");
    EXPECT_EQ(type, 3);
    // The pointers depend on where the buffer lies in memory. Refreshing them must leave the
    // layout and the size alone.
    EXPECT_TRUE(tag.RefreshPicture(index));
    EXPECT_EQ(tag.Frames[0]->Stream.Size(), 1051);

    // Index 1 is past the only frame: both calls fail, and SetPicture does not add a frame to make
    // room.
    EXPECT_FALSE(tag.SetPicture(1, picture, "image/jpeg", 3, "Cover"));
    EXPECT_FALSE(tag.GetPicture(1, out, mime, type, description));
    EXPECT_EQ(tag.Frames.size(), 1u);
}

TEST(WmaTag, EmptyPictureEndsAfterItsDescription) {
    TWMATag tag;
    tag.AddFrame(WmaPicture);
    Platform::TMemoryStream none;
    ASSERT_TRUE(tag.SetPicture(0, none, "image/png", 3, ""));
    // The head, then "image/png" with its terminator (10 units, 20 bytes), then the bare
    // terminator of the empty description. No data follows, and GetPicture must still accept this
    // as a whole picture.
    EXPECT_EQ(tag.Frames[0]->Stream.Size(), 17 + 20 + 2);
    Platform::TMemoryStream out;
    std::string mime, description;
    std::uint8_t type = 0;
    ASSERT_TRUE(tag.GetPicture(0, out, mime, type, description));
    EXPECT_EQ(out.Size(), 0);
    EXPECT_EQ(mime, "image/png");

    // A frame that is not a picture, or a buffer that is not whole.
    tag.SetText("Title", "x");
    EXPECT_FALSE(tag.GetPicture(1, out, mime, type, description));
    // 30 bytes end inside the MIME text, which runs from 17 to 37, so its terminator is gone and
    // neither reading nor refreshing may go on past the end.
    tag.Frames[0]->Stream.SetSize(30);
    EXPECT_FALSE(tag.GetPicture(0, out, mime, type, description));
    EXPECT_FALSE(tag.RefreshPicture(0));
}

// A save that cannot be made leaves the file as it was and says why.
TEST(WmaTag, SaveReportsFilesItCannotEdit) {
    // The same tag is saved again and again, so a failed save must not keep the next one from
    // reporting its own result.
    test::TempDir dir;
    TWMATag tag;
    tag.SetText("Title", "x");
    EXPECT_EQ(tag.SaveToFile(dir / "missing.wma"), WmaResultNoFile);

    const Bytes broadcast = [] {
        Bytes file = asftest::SmallAsf();
        // The header object's own fields take 30 bytes and the file properties come next; their
        // flags start at offset 88, where the lowest bit marks a broadcast.
        file[30 + 88] = 1;
        return file;
    }();
    const struct {
        const char* name;
        Bytes bytes;
        int code;
    } cases[] = {
        {"not ASF", test::TextBytes("not really audio"), WmaResultNotAsf},
        {"an MP3 frame", test::FromHex("FF FB 90 64 00 00 00 00 00 00 00 00 00 00 00 00"), WmaResultNotAsf},
        {"a header that lies",
         [] {
             Bytes file = asftest::SmallAsf();
             // Byte 24 is the low byte of the header's count of child objects, which now promises
             // one more than there is.
             file[24] += 1;
             return file;
         }(),
         WmaResultNotAsf},
        {"a live broadcast", broadcast, WmaResultNotAsf},
        {"cut inside the header",
         [] {
             Bytes file = asftest::SmallAsf();
             // The header runs past byte 118, where the broadcast case sets its flag, so 100 bytes
             // cannot hold it whole.
             file.resize(100);
             return file;
         }(),
         WmaResultNotAsf},
        {"an object size past the header",
         [] {
             Bytes file = asftest::SmallAsf();
             // An object's 64-bit size follows its 16-byte GUID; setting its third byte to 1
             // stands for 65536.
             file[30 + 16 + 2] = 1;  // the file properties claim 64 KiB more
             return file;
         }(),
         WmaResultNotAsf},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "f.wma";
        test::WriteFileBytes(path, c.bytes);
        EXPECT_EQ(tag.SaveToFile(path), c.code) << c.name;
        EXPECT_EQ(test::ReadFileBytes(path), c.bytes) << c.name;
    }

    // A value the file cannot hold: nothing is written.
    const std::string path = dir / "small.wma";
    test::WriteFileBytes(path, asftest::SmallAsf());
    TWMATag bad;
    TWMATagFrame* frame = bad.AddFrame("WM/Flag");
    frame->Format = WmaFormatBool;
    // Unlike the cases above, the file itself is fine here and the attribute is at fault, hence a
    // result code of its own.
    frame->Stream.WriteBytes({1, 0});  // a boolean is 4 bytes
    EXPECT_EQ(bad.SaveToFile(path), WmaResultAttributeRefused);
    EXPECT_EQ(test::ReadFileBytes(path), asftest::SmallAsf());
}

// The frames that have a value go to the file, in list order and pictures
// last; unset frames and a picture never set are left out.
TEST(WmaTag, SaveHandsOverTheFramesWithAValuePicturesLast) {
    // The list is built out of order on purpose: picture, unset frame, title, unset picture,
    // number. Only three of the five reach the file, and the picture moves from first to last.
    test::TempDir dir;
    const std::string path = dir / "a.wma";
    test::WriteFileBytes(path, asftest::SmallAsf());
    TWMATag tag;
    Platform::TMemoryStream picture(Bytes{1, 2, 3});
    ASSERT_TRUE(tag.SetPicture(tag.AddFrame(WmaPicture)->Index, picture, "image/png", 3, "Cover"));
    tag.AddFrame("Unset");
    tag.SetText("Title", "T");
    tag.AddFrame(WmaPicture);  // never set
    TWMATagFrame* number = tag.AddFrame("WM/TrackNumber");
    number->Format = WmaFormatDWord;
    number->Stream.WriteBytes({5, 0, 0, 0});
    ASSERT_EQ(tag.SaveToFile(path), WmaResultOk);

    TMetadataEditor editor;
    ASSERT_EQ(editor.Open(path), TEditorStatus::Ok);
    std::vector<std::string> names;
    // GetAttribute returns null past the last attribute, which ends the loop.
    for (std::uint16_t i = 0; const TAsfAttribute* attribute = editor.GetAttribute(kAllStreams, i); ++i)
        names.push_back(ToUtf8(attribute->Name));
    EXPECT_EQ(names, (std::vector<std::string>{"Title", "WM/TrackNumber", "WM/Picture"}));
    // The file's form of a picture has no pointers: the type byte, the data size in 4 bytes, both
    // texts with terminators, then the data. The 17-byte head used in memory shrinks to 5 bytes.
    EXPECT_EQ(test::Hex(editor.GetAttribute(0, 2)->Value), "03 03 00 00 00 " + test::Hex(asftest::Utf16z("image/png")) +
                                                               " " + test::Hex(asftest::Utf16z("Cover")) + " 01 02 03");
}

// A rewrite whose temporary file cannot be made leaves the file as it was.
TEST(WmaTag, SaveThatCannotMakeItsTemporaryFileChangesNothing) {
    // The name is valid for the file itself but leaves no room for the longer name of a temporary
    // file beside it.
    test::TempDir dir;
    const std::string path = dir / test::LongestNameWithoutRoomForATemporaryName(".wma");
    test::WriteFileBytes(path, asftest::SmallAsf());
    TWMATag tag;
    // The title has to be long enough to force a rewrite, since only a rewrite needs the temporary
    // file.
    tag.SetText("Title", "a title that makes the header grow");
    EXPECT_EQ(tag.SaveToFile(path), WmaResultCannotCreateTemp);
    EXPECT_EQ(test::ReadFileBytes(path), asftest::SmallAsf());
}
