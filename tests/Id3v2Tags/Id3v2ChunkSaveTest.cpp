// SaveToFile on hand-made WAV, RF64 and AIFF files: the bytes of the file
// afterwards, which route wrote them, and the files that must stay as they
// were.
#include <gtest/gtest.h>

#include <set>

#include "Id3v2Tags/Id3v2Tag.h"
#include "Id3v2TestHelpers.h"
#include "Platform/FileStream.h"
#include "support/TestSupport.h"

using id3test::Aiff;
using id3test::Chunk;
using id3test::Container;
using id3test::FillTag;
using id3test::OldTag;
using id3test::Rf64;
using id3test::Serialised;
using id3test::Wav;
using Id3v2::TID3v2Tag;
using test::Bytes;
using test::Concat;
using test::FileNames;
using test::FromHex;
using test::ReadFileBytes;
using test::WriteFileBytes;

namespace {

// Filler, not a real format: the tests compare chunks byte for byte and never decode the audio, so
// the contents only have to be carried over.
const Bytes kFmt = Chunk("fmt ", Bytes(16, 1));
// The third argument makes the chunk size big-endian, as AIFF stores it; the WAV chunks leave it
// out.
const Bytes kComm = Chunk("COMM", Bytes(18, 1), true);
const Bytes kSsnd = Chunk("SSND", Bytes(1000, 2), true);
// An ID3v2.3 tag with padding far below the 4096 bytes a save adds, so the tag of FillTag does not
// fit over it and its chunk has to grow.
const Bytes kOldTag = OldTag(3, "TIT2", "Old", 20);
// Built by hand because the size field has to read FF FF FF FF, the RF64 mark for a size kept in
// the ds64 chunk. Chunk() would need the real length of 1000 there, which is why the RF64 cases
// hand 1000 to Rf64() instead.
const Bytes kData64 = Concat(FromHex("64 61 74 61 FF FF FF FF"), Bytes(1000, 2));

// A "data" chunk of bytes of every value; pad: its pad byte when odd.
Bytes Data(std::size_t size = 1000, bool pad = true) {
    Bytes audio(size);
    // The factor 7 is odd, so every run of 256 bytes goes through all byte values, and i / 256
    // shifts each run by one: byte 0 is 0 but byte 256 is 1792 + 1, stored as 1. Audio that a
    // rewrite moved by a whole run would therefore not compare equal.
    for (std::size_t i = 0; i < size; ++i) audio[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return Chunk("data", audio, false, pad);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out = Concat(out, part);
    return out;
}

// The ID3 chunk this save writes: the tag with 4096 bytes of padding, then
// extra zero bytes, made even.
Bytes NewChunk(const char* id, std::size_t extra = 0, bool big_endian = false) {
    TID3v2Tag tag;
    FillTag(tag);
    // The extra bytes stand for room the old chunk already had behind its tag. The save keeps that
    // room on top of the new padding, so a chunk with 7 spare bytes ends up with 4096 + 7.
    Bytes data = Concat(Serialised(tag, 4096), Bytes(extra, 0));
    // The evening byte goes into the data before Chunk() measures it, so the size field counts it.
    // It is part of the tag's chunk, unlike the pad byte behind an odd chunk, which the size
    // leaves out.
    if (data.size() % 2) data.push_back(0);
    return Chunk(id, data, big_endian);
}

// A user's file that happens to have a name a temporary file once had.
const char* kUsersFile = "song.tmp";

}  // namespace

// The place of the ID3 chunk decides the route. If it is the last chunk, or there is none yet, and
// the container ends the file, the save extends the file itself. If anything has to move behind
// it, such as audio, a short last chunk or bytes after the container, the file is replaced by a
// rewritten one. Each expected file is built from the same chunks as its input, with container
// sizes recomputed by the helpers, so one comparison covers the chunk, the outer size and
// everything carried over.
TEST(Id3v2ChunkSave, ChunksAreAddedGrownOrOverwrittenWithTheSizesRight) {
    struct Case {
        const char* name;
        Bytes before;
        Bytes after;
        bool same_file;  // written in place (or appended), not replaced
    } cases[] = {
        {"WAV without ID3 chunk: appended", Wav(Cat({kFmt, Data()})), Wav(Cat({kFmt, Data(), NewChunk("id3 ")})), true},
        {"odd last chunk without its pad byte: the pad byte goes first", Wav(Cat({kFmt, Data(999, false)})),
         Wav(Cat({kFmt, Data(999), NewChunk("id3 ")})), true},
        {"ID3 chunk behind an odd chunk, too small: grown in a rewrite",
         Wav(Cat({kFmt, Chunk("LIST", Bytes(5, 'x')), Chunk("id3 ", kOldTag), Data()})),
         Wav(Cat({kFmt, Chunk("LIST", Bytes(5, 'x')), NewChunk("id3 "), Data()})), false},
        {"ID3 chunk last, too small: grown by appending", Wav(Cat({kFmt, Data(), Chunk("id3 ", kOldTag)})),
         Wav(Cat({kFmt, Data(), NewChunk("id3 ")})), true},
        {"room behind the old tag stays in the chunk",
         Wav(Cat({kFmt, Data(), Chunk("id3 ", Concat(kOldTag, Bytes(7, 0)))})),
         Wav(Cat({kFmt, Data(), NewChunk("id3 ", 7)})), true},
        {"ID3 chunk without a tag is filled", Wav(Cat({kFmt, Chunk("id3 ", Bytes(20, 0)), Data()})),
         Wav(Cat({kFmt, NewChunk("id3 ", 20), Data()})), false},
        {"bytes after the RIFF chunk stay after the new chunk", Concat(Wav(Cat({kFmt, Data()})), Bytes(300, 'z')),
         Concat(Wav(Cat({kFmt, Data(), NewChunk("id3 ")})), Bytes(300, 'z')), false},
        {"a last chunk of at most 8 bytes follows the new chunk",
         Wav(Cat({kFmt, Data(), Chunk("junk", Bytes(8, 'j'))})),
         Wav(Cat({kFmt, Data(), NewChunk("id3 "), Chunk("junk", Bytes(8, 'j'))})), false},
        {"AIFF", Aiff(Cat({kComm, kSsnd})), Aiff(Cat({kComm, kSsnd, NewChunk("ID3 ", 0, true)})), true},
        {"AIFC with an odd last chunk without its pad byte",
         Aiff(Cat({kComm, kSsnd, Chunk("ANNO", Bytes(9, 'a'), true, false)}), "AIFC"),
         Aiff(Cat({kComm, kSsnd, Chunk("ANNO", Bytes(9, 'a'), true), NewChunk("ID3 ", 0, true)}), "AIFC"), true},
        {"RF64: the ds64 RIFF size grows, offset 4 stays", Rf64(Cat({kFmt, kData64, Chunk("id3 ", kOldTag)}), 1000),
         Rf64(Cat({kFmt, kData64, NewChunk("id3 ")}), 1000), true},
        {"RF64 with a 32-bit size", Container("RF64", "WAVE", Cat({kFmt, Data()})),
         Container("RF64", "WAVE", Cat({kFmt, Data(), NewChunk("id3 ")})), true},
        // Other taggers spell the chunk either way in either container; a
        // grown chunk keeps the file's spelling.
        {"WAV with \"ID3 \" in front of the data, too small: grown in a rewrite",
         Wav(Cat({kFmt, Chunk("ID3 ", kOldTag), Data()})), Wav(Cat({kFmt, NewChunk("ID3 "), Data()})), false},
        {"WAV with \"ID3 \" last: grown by appending", Wav(Cat({kFmt, Data(), Chunk("ID3 ", kOldTag)})),
         Wav(Cat({kFmt, Data(), NewChunk("ID3 ")})), true},
        {"RF64 with \"ID3 \"", Rf64(Cat({kFmt, kData64, Chunk("ID3 ", kOldTag)}), 1000),
         Rf64(Cat({kFmt, kData64, NewChunk("ID3 ")}), 1000), true},
        {"AIFF with \"id3 \" in front of the sound", Aiff(Cat({kComm, Chunk("id3 ", kOldTag, true), kSsnd})),
         Aiff(Cat({kComm, NewChunk("id3 ", 0, true), kSsnd})), false},
        {"AIFC with \"id3 \" last", Aiff(Cat({kComm, kSsnd, Chunk("id3 ", kOldTag, true)}), "AIFC"),
         Aiff(Cat({kComm, kSsnd, NewChunk("id3 ", 0, true)}), "AIFC"), true},
        {"both spellings: the first chunk is grown, the second stays",
         Wav(Cat({kFmt, Chunk("ID3 ", kOldTag), Data(), Chunk("id3 ", kOldTag)})),
         Wav(Cat({kFmt, NewChunk("ID3 "), Data(), Chunk("id3 ", kOldTag)})), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "song.wav";
        WriteFileBytes(path, c.before);
        test::WriteFileText(dir / kUsersFile, "the user's");
        // A file replaced by another gets a different inode, while one written in place or
        // appended to keeps its own. This is how the test tells the two routes apart when the
        // bytes alone cannot.
        const auto inode = test::Inode(path);

        TID3v2Tag tag;
        FillTag(tag);
        ASSERT_EQ(tag.SaveToFile(path), 0);
        EXPECT_EQ(test::Hex(ReadFileBytes(path)), test::Hex(c.after));
        // Compared as two booleans so that both directions are checked: a needless rewrite fails
        // as much as an in-place write where a rewrite is due.
        EXPECT_EQ(test::Inode(path) == inode, c.same_file);
        // The exact set of names shows two things at once: the save left no temporary file behind,
        // and it did not take over or remove the user's song.tmp.
        EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"song.wav", kUsersFile}));
        EXPECT_EQ(ReadFileBytes(dir / kUsersFile), test::TextBytes("the user's"));

        // The same tag again, and a shorter one, fit in place.
        const auto inode_after = test::Inode(path);
        ASSERT_EQ(tag.SaveToFile(path), 0);
        // Saving the same tag again must neither add another 4096 bytes of padding nor use up what
        // is there, so the file stays equal to the first result.
        EXPECT_EQ(test::Hex(ReadFileBytes(path)), test::Hex(c.after));
        tag.SetText("TIT2", "Short");
        ASSERT_EQ(tag.SaveToFile(path), 0);
        // A shorter title leaves more padding instead of a smaller chunk: the size stays the same,
        // and so does the inode, even in the cases where the first save replaced the file.
        EXPECT_EQ(test::FileSize(path), static_cast<std::int64_t>(c.after.size()));
        EXPECT_EQ(test::Inode(path), inode_after);
    }
}

// The new tag is smaller than the old one, so it must fill exactly the old tag's bytes. The chunk
// header, the pad byte and the audio behind it stay where they are.
TEST(Id3v2ChunkSave, TagThatFitsChangesOnlyTheTagBytes) {
    test::TempDir dir;
    const std::string path = dir / "song.wav";
    const Bytes old_tag = OldTag(3, "TCOM", "Composer", 2000);  // odd: the chunk has a pad byte
    WriteFileBytes(path, Wav(Cat({kFmt, Chunk("id3 ", old_tag), Data()})));
    TID3v2Tag tag;
    FillTag(tag);
    ASSERT_EQ(tag.SaveToFile(path), 0);
    // CalculateTagSize(0) is the tag without padding; what is left of the old tag's length becomes
    // padding, so old and new tag are equally long. This is less than or more than 4096 as the old
    // tag has it, because the fixed padding is for growing only.
    const auto room = static_cast<std::uint32_t>(old_tag.size() - tag.CalculateTagSize(0));
    EXPECT_EQ(test::Hex(ReadFileBytes(path)),
              test::Hex(Wav(Cat({kFmt, Chunk("id3 ", Serialised(tag, room)), Data()}))));
}

// Each refusal has to come before the first byte is written, as there is no second copy to go back
// to. In the 4 GiB cases the stated size is 0xFFFFF000, and the 4096 bytes of padding alone bring
// it to 0x100000000, one more than 32 bits hold. The tag that claims too much has lost its last 4
// bytes while its header still gives the full length. The shortest file breaks off after two of
// the four form type bytes.
TEST(Id3v2ChunkSave, FilesThatCannotTakeTheChunkStayAsTheyWere) {
    struct Case {
        const char* name;
        Bytes file;
        int result;
    } cases[] = {
        {"RIFF size would pass 4 GiB", Wav(Cat({kFmt, Data()}), 0xFFFFF000), Id3v2::ResultContainerTooBig},
        {"AIFF size would pass 4 GiB", Container("FORM", "AIFF", Cat({kComm, kSsnd}), true, 0xFFFFF000),
         Id3v2::ResultContainerTooBig},
        {"RIFF of another form", Container("RIFF", "AVI ", Cat({kFmt, Data()})), Id3v2::ResultOtherFailure},
        {"FORM of another form", Container("FORM", "8SVX", Cat({kComm, kSsnd}), true), Id3v2::ResultOtherFailure},
        {"RF64 with ds64 of another form", Container("RF64", "AVI ", Cat({kFmt, Data()}), false, 0xFFFFFFFF),
         Id3v2::ResultBadRf64},
        {"RF64 that lacks its ds64", Container("RF64", "WAVE", Cat({kFmt, Data()}), false, 0xFFFFFFFF),
         Id3v2::ResultOtherFailure},
        {"tag that claims more than its chunk",
         Wav(Cat({kFmt, Chunk("id3 ", Bytes(kOldTag.begin(), kOldTag.end() - 4)), Data()})), Id3v2::ResultBadStructure},
        {"too short for a form type", FromHex("52 49 46 46 04 00 00 00 57 41"), Id3v2::ResultOtherFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "song.wav";
        WriteFileBytes(path, c.file);
        TID3v2Tag tag;
        FillTag(tag);
        EXPECT_EQ(tag.SaveToFile(path), c.result);
        EXPECT_EQ(ReadFileBytes(path), c.file);
        // A refused save must not leave a temporary file either.
        EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"song.wav"});
    }
}

TEST(Id3v2ChunkSave, FileHeldOpenByAnotherReaderIsNotWritten) {
    // Appending writes into the file (4); a rewrite finds it in use (10).
    for (const bool last : {true, false}) {
        SCOPED_TRACE(last ? "append" : "rewrite");
        test::TempDir dir;
        const std::string path = dir / "song.wav";
        // Ten bytes behind the RIFF chunk are enough to rule out appending, so the second round
        // takes the rewrite route with otherwise the same file.
        const Bytes file = last ? Wav(Cat({kFmt, Data()})) : Concat(Wav(Cat({kFmt, Data()})), Bytes(10, 'z'));
        WriteFileBytes(path, file);
        // The reader lives until the end of the round, so it is still open while SaveToFile runs;
        // in a narrower scope it would be gone and the save would go through.
        Platform::TFileStream reader(path, Platform::FileOpenMode::Read);
        TID3v2Tag tag;
        FillTag(tag);
        EXPECT_EQ(tag.SaveToFile(path), last ? 4 : 10);
        EXPECT_EQ(ReadFileBytes(path), file);
        EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"song.wav"});
    }
}
