// The metadata editor's calls on files: the attribute list and its indexes,
// what AddAttribute refuses, and Flush in place or through a rewrite.
#include <gtest/gtest.h>

#include "AsfFixtures.h"
#include "Platform/Endian.h"
#include "Platform/FileStream.h"
#include "WmaTags/AsfSavePlan.h"
#include "WmaTags/MetadataEditor.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

using namespace WmaTags;
using asftest::Bytes;
using Status = TEditorStatus;

namespace {

// A file with two description texts, one descriptor, a stream-1 record and
// a padding object of padding bytes (none for 0).
Bytes TaggedAsf(std::size_t padding = 0) {
    // Gives four attributes: Title, Author and WM/Genre for the whole file and "Kept" for stream
    // 1. The counts and indexes in the tests below rest on this order.
    std::vector<Bytes> top = {
        asftest::Object(AsfId::ContentDescription, asftest::ContentDescription("T", "A")),
        asftest::Object(AsfId::ExtendedContentDescription,
                        asftest::ExtendedDescription({{"WM/Genre", 0, asftest::Utf16z("Rock")}}))};
    // padding is the size of the whole object, so its 24-byte header comes off the body. It must
    // be 0 or at least 24, as a smaller number would wrap around in the unsigned subtraction.
    if (padding) top.push_back(asftest::Object(AsfId::Padding, Bytes(padding - 24, 0)));
    return asftest::SmallAsf(top, asftest::Object(AsfId::Metadata, asftest::Records({{0, 1, "Kept", 5, {7, 0}}})));
}

// A missing attribute becomes "(none)", so a wrong index shows up as a failed comparison and not
// as a null dereference.
std::string Name(const TAsfAttribute* attribute) { return attribute ? ToUtf8(attribute->Name) : "(none)"; }

// What follows the header: the data object and anything behind it.
Bytes AfterHeader(const Bytes& file) {
    // The header object's own size, stored behind its 16-byte GUID, is also the offset at which
    // the rest of the file begins.
    const auto size = static_cast<std::size_t>(Platform::GetLE64(file.data() + 16));
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(size), file.end());
}

}  // namespace

// An index has a meaning only together with its stream number: "Kept" is index 0 within stream 1
// and index 3 over all streams. The test also follows the editor's states, since calls before Open
// or after Close answer NotOpen and a second Open is turned down.
TEST(MetadataEditor, IndexesCountWithinAStreamOrOverAll) {
    test::TempDir dir;
    const std::string path = dir / "a.wma";
    test::WriteFileBytes(path, TaggedAsf());
    TMetadataEditor editor;
    std::uint16_t count = 0;
    EXPECT_EQ(editor.GetAttributeCountEx(kAllStreams, &count), Status::NotOpen);
    ASSERT_EQ(editor.Open(path), Status::Ok);
    EXPECT_EQ(editor.Open(path), Status::AlreadyOpen);

    ASSERT_EQ(editor.GetAttributeCountEx(kAllStreams, &count), Status::Ok);
    EXPECT_EQ(count, 4);
    editor.GetAttributeCountEx(0, &count);
    EXPECT_EQ(count, 3);
    editor.GetAttributeCountEx(1, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Name(editor.GetAttribute(1, 0)), "Kept");
    EXPECT_EQ(Name(editor.GetAttribute(kAllStreams, 3)), "Kept");
    EXPECT_EQ(Name(editor.GetAttribute(0, 2)), "WM/Genre");

    // The save's loop: from the overall count down, stream 0. The first
    // call finds nothing at its index; the stream's record stays.
    EXPECT_EQ(editor.DeleteAttribute(0, 3), Status::NoSuchAttribute);
    // Deleting moves the attributes behind it down by one, so the loop runs from the highest index
    // to the lowest. Counting upwards it would skip attributes and then run past the end.
    for (int i = 2; i >= 0; --i) EXPECT_EQ(editor.DeleteAttribute(0, static_cast<std::uint16_t>(i)), Status::Ok);
    editor.GetAttributeCountEx(kAllStreams, &count);
    EXPECT_EQ(count, 1);

    std::uint16_t index = 99;
    // The length of 6 covers the three characters and leaves out the terminator that Utf16z
    // appends. The index handed back is 0 although "Kept" is still in the list, because it counts
    // within stream 0.
    ASSERT_EQ(editor.AddAttribute(0, u"Title", &index, TAttrType::String, 0,
                                  reinterpret_cast<const std::uint8_t*>(asftest::Utf16z("abc").data()), 6),
              Status::Ok);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(editor.GetAttribute(0, 0)->Value, asftest::Utf16z("abc"));  // the terminator is stored
    const Bytes word{1, 0};
    // "Second" stands behind "Kept" in stream 1, hence index 1.
    ASSERT_EQ(editor.AddAttribute(1, u"Second", &index, TAttrType::Word, 0, word.data(), 2), Status::Ok);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(editor.Close(), Status::Ok);
    EXPECT_EQ(editor.Close(), Status::NotOpen);
    EXPECT_EQ(test::ReadFileBytes(path), TaggedAsf());  // nothing written without Flush
}

TEST(MetadataEditor, RefusesAttributesTheFileCannotHold) {
    test::TempDir dir;
    const std::string path = dir / "a.wma";
    test::WriteFileBytes(path, TaggedAsf());
    TMetadataEditor editor;
    ASSERT_EQ(editor.Open(path), Status::Ok);
    // The cases share this value, so their lengths stay at 4 or below and the call never reads
    // past it.
    const Bytes four(4, 1);
    const std::u16string long_name(1025, u'n');
    // Each row breaks one rule and keeps the others. A name is limited to 1024 characters, so 1025
    // is the first length refused. The name with a zero inside is built with an explicit length,
    // because a plain literal would end at that zero. Four bytes under WM/Picture cannot even hold
    // the 17-byte head of a picture buffer.
    const struct {
        const char* name;
        std::uint16_t stream;
        std::u16string attribute;
        TAttrType type;
        std::uint16_t language;
        std::uint32_t length;
    } cases[] = {
        {"stream 128", 128, u"X", TAttrType::DWord, 0, 4},
        {"empty name", 0, u"", TAttrType::DWord, 0, 4},
        {"name over 1024 characters", 0, long_name, TAttrType::DWord, 0, 4},
        {"zero inside the name", 0, std::u16string(u"A\0B", 3), TAttrType::DWord, 0, 4},
        {"unknown type", 0, u"X", static_cast<TAttrType>(7), 0, 4},
        {"DWORD of 3 bytes", 0, u"X", TAttrType::DWord, 0, 3},
        {"WORD of 4 bytes", 0, u"X", TAttrType::Word, 0, 4},
        {"language the file has no list for", 0, u"X", TAttrType::DWord, 1, 4},
        {"picture that is no picture buffer", 0, u"WM/Picture", TAttrType::Binary, 0, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor.AddAttribute(c.stream, c.attribute, nullptr, c.type, c.language, four.data(), c.length),
                  Status::InvalidArgument)
            << c.name;
    // The count is still the original four, so a refused call leaves no half-added attribute
    // behind.
    std::uint16_t count = 0;
    editor.GetAttributeCountEx(kAllStreams, &count);
    EXPECT_EQ(count, 4);
}

TEST(MetadataEditor, FlushWritesInPlaceWhenPaddingTakesUpTheDifference) {
    test::TempDir dir;
    const std::string path = dir / "a.wma";
    const Bytes original = TaggedAsf(500);
    test::WriteFileBytes(path, original);
    // The inode tells the two ways of saving apart: writing in place keeps it, while a rewrite
    // puts a new file under the same path.
    const unsigned long inode = test::Inode(path);

    TMetadataEditor editor;
    ASSERT_EQ(editor.Open(path), Status::Ok);
    const Bytes value = asftest::Utf16z("a longer title than before");
    // The new descriptor takes 2 + 28 + 2 + 2 + 54 = 88 bytes for name length, name, type, value
    // length and value. The padding of 500 covers that, so header size, file size and everything
    // behind the header must stay the same.
    ASSERT_EQ(editor.AddAttribute(0, u"WM/AlbumTitle", nullptr, TAttrType::String, 0, value.data(),
                                  static_cast<std::uint32_t>(value.size())),
              Status::Ok);
    ASSERT_EQ(editor.Flush(), Status::Ok);
    EXPECT_EQ(test::Inode(path), inode);
    EXPECT_EQ(test::FileSize(path), static_cast<std::int64_t>(original.size()));
    EXPECT_EQ(asftest::HeaderSize(path), Platform::GetLE64(original.data() + 16));
    EXPECT_EQ(AfterHeader(test::ReadFileBytes(path)), AfterHeader(original));

    // The editor goes on from the file as written: a value too large for
    // the padding left makes the next Flush rewrite the file.
    const Bytes big(3000, 0x42);
    // No Close and Open in between: this Flush has to work from the header the first one wrote, or
    // it would take the file for one changed by someone else.
    ASSERT_EQ(editor.AddAttribute(0, u"Blob", nullptr, TAttrType::Binary, 0, big.data(), 3000), Status::Ok);
    ASSERT_EQ(editor.Flush(), Status::Ok);
    EXPECT_NE(test::Inode(path), inode);
    const Bytes rewritten = test::ReadFileBytes(path);
    EXPECT_EQ(AfterHeader(rewritten), AfterHeader(original));
    // A rewrite changes the file's length, so the size stored in the file properties has to be
    // updated with it.
    EXPECT_EQ(asftest::FilePropertiesSize(path), rewritten.size());
    EXPECT_FALSE(test::HasTemporaryFileBeside(path));
    editor.Close();

    // Read again: every attribute is there, the stream's record too.
    ASSERT_EQ(editor.Open(path), Status::Ok);
    std::uint16_t count = 0;
    editor.GetAttributeCountEx(kAllStreams, &count);
    // The four from the start, the album title and the blob. Within stream 0 the blob is the
    // fifth, hence index 4 below.
    EXPECT_EQ(count, 6);
    EXPECT_EQ(Name(editor.GetAttribute(1, 0)), "Kept");
    EXPECT_EQ(editor.GetAttribute(0, 4)->Value, big);
}

TEST(MetadataEditor, FlushRefusesAFileChangedSinceItWasOpened) {
    test::TempDir dir;
    const std::string path = dir / "a.wma";
    test::WriteFileBytes(path, TaggedAsf(500));
    TMetadataEditor editor;
    ASSERT_EQ(editor.Open(path), Status::Ok);
    Bytes changed = TaggedAsf(500);
    // One bit is flipped and the length stays the same, so comparing file sizes would not reveal
    // the change.
    changed[40] ^= 1;  // inside the header
    test::WriteFileBytes(path, changed);
    // The deletion succeeds because it works on the list in memory; the file is compared again
    // when Flush wants to write.
    EXPECT_EQ(editor.DeleteAttribute(0, 0), Status::Ok);
    EXPECT_EQ(editor.Flush(), Status::FileChanged);
    EXPECT_EQ(test::ReadFileBytes(path), changed);

    // Held by another of our processes while a rewrite is needed.
    test::WriteFileBytes(path, TaggedAsf());
    // The editor still holds the header it read before, so it has to be closed and opened again to
    // start from the new file.
    ASSERT_EQ(editor.Close(), Status::Ok);
    ASSERT_EQ(editor.Open(path), Status::Ok);
    // This file has no padding, so 3000 more bytes cannot go in place and Flush must take the
    // rewrite route.
    const Bytes big(3000, 1);
    editor.AddAttribute(0, u"Blob", nullptr, TAttrType::Binary, 0, big.data(), 3000);
    {
        // An open for reading is enough to make the rewrite fail. The block ends the hold before
        // the file is read again, and the comparison shows that the failed Flush changed nothing.
        Platform::TFileStream holder(path, Platform::FileOpenMode::Read);
        EXPECT_EQ(editor.Flush(), Status::InUse);
    }
    EXPECT_EQ(test::ReadFileBytes(path), TaggedAsf());
}

// One editor is used for all the attempts without a Close between them, so a failed Open has to
// leave it closed and ready for the next.
TEST(MetadataEditor, OpenRefusesWhatIsNotAnEditableAsfFile) {
    test::TempDir dir;
    TMetadataEditor editor;
    EXPECT_EQ(editor.Open(dir / "missing.wma"), Status::CannotOpen);
    const std::string path = dir / "a.wma";
    test::WriteFileText(path, "ID3");
    EXPECT_EQ(editor.Open(path), Status::NotAsf);
    Bytes broadcast = asftest::SmallAsf();
    // The file properties begin at byte 30, behind the header's fixed part, and their flags field
    // lies 88 bytes into the object. Its lowest bit marks a broadcast, whose sizes are not
    // settled, and Open answers with a status of its own.
    broadcast[30 + 88] = 1;
    test::WriteFileBytes(path, broadcast);
    EXPECT_EQ(editor.Open(path), Status::Broadcast);
    // Flush after the refused Open answers NotOpen: the broadcast file was recognised but not
    // kept.
    EXPECT_EQ(editor.Flush(), Status::NotOpen);
}
