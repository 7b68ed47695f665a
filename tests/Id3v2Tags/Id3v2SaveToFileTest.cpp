// SaveToFile on hand-made files: the in-place and rewrite routes, what is
// carried over, and the inputs that must leave the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "Id3v2Tags/Id3v2Tag.h"
#include "Id3v2TestHelpers.h"
#include "Platform/FileStream.h"
#include "Platform/MemoryStream.h"
#include "support/TestSupport.h"
#include "support/TemporaryNames.h"

using id3test::FillTag;
using id3test::OldTag;
using id3test::Serialised;
using Id3v2::TID3v2Tag;
using test::Concat;
using test::FileNames;
using test::FromHex;
using test::Id3v1Block;
using test::Id3v2Header;
using Bytes = std::vector<std::uint8_t>;
using test::ReadFileBytes;
using test::WriteFileBytes;

namespace {

// Stand-in for MPEG audio: a frame-sync pattern and bytes of every value.
Bytes Audio(std::size_t size = 20000) {
    Bytes audio(size);
    // i * 7 alone repeats every 256 bytes. Adding i / 256 makes each block differ from the one
    // before (index 0 gives 0, index 256 gives 1), so audio moved by a whole block does not
    // compare equal.
    for (std::size_t i = 0; i < size; ++i) audio[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    audio[0] = 0xFF;
    audio[1] = 0xFB;
    return audio;
}

// count must not exceed bytes.size(), since the end iterator is not checked.
Bytes Prefix(const Bytes& bytes, std::size_t count) { return Bytes(bytes.begin(), bytes.begin() + count); }

}  // namespace

TEST(Id3v2SaveToFile, FileWithoutTagGetsTagPaddingThenItsOldBytes) {
    test::TempDir dir;
    const std::string path = dir / "song.mp3";
    const Bytes audio = Concat(Audio(), Id3v1Block("Old title"));
    WriteFileBytes(path, audio);
    // A rewrite goes through a new file, so the mode has to be carried over. 0640 differs from the
    // 0644 that a common umask gives, which makes a lost mode visible.
    chmod(path.c_str(), 0640);

    TID3v2Tag tag;
    FillTag(tag);
    ASSERT_EQ(tag.SaveToFile(path), 0);
    // The ID3v1 block at the end is part of audio here, so this also checks that it survives the
    // rewrite as the last bytes of the file.
    EXPECT_EQ(ReadFileBytes(path), Concat(Serialised(tag, 4096), audio));
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "permission bits are kept";
    EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"song.mp3"}) << "no temporary file is left";
}

TEST(Id3v2SaveToFile, TagThatFitsIsWrittenInPlaceElseTheFileIsRewritten) {
    struct Case {
        const char* name;
        // Sizes are chosen around a new tag of 130 bytes. In the exact case 10 for the tag header,
        // 10 for the frame header, 1 for the text encoding and 109 characters make 130; with 108
        // characters the old tag has 129 bytes and the file must be rewritten.
        Bytes old_tag;
        bool in_place;
    } cases[] = {
        {"2.3 tag with room", OldTag(3, "TCOM", "Composer", 2000), true},
        {"2.4 tag with footer and room", OldTag(4, "TCOM", "Composer", 2000, true), true},
        {"2.3 tag exactly the new size", OldTag(3, "TCOM", std::string(109, 'c'), 0), true},
        {"2.3 tag one byte short", OldTag(3, "TCOM", std::string(108, 'c'), 0), false},
        {"small 2.4 tag with footer", OldTag(4, "TCOM", "Composer", 10, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        const Bytes audio = Concat(Audio(), Id3v1Block("Old title"));
        WriteFileBytes(path, Concat(c.old_tag, audio));
        const ino_t inode = test::Inode(path);

        TID3v2Tag tag;
        FillTag(tag);
        const std::uint64_t n = tag.CalculateTagSize(0);
        // If FillTag ever produces another size, the exact and one-byte-short cases no longer sit
        // on the boundary, so stop here instead of testing something else.
        ASSERT_EQ(n, 130u) << "the cases above are sized for this tag";
        ASSERT_EQ(tag.SaveToFile(path), 0);
        const Bytes after = ReadFileBytes(path);
        if (c.in_place) {
            // In place, the audio must not move, so padding fills whatever the old tag took beyond
            // n, footer included. The in_place cases have old tags of at least 130 bytes, so the
            // subtraction does not wrap; the exact case gives 0.
            EXPECT_EQ(after, Concat(Serialised(tag, static_cast<std::uint32_t>(c.old_tag.size() - n)), audio));
            // An unchanged inode shows that the file itself was written and not replaced by
            // another one.
            EXPECT_EQ(test::Inode(path), inode);
        } else {
            EXPECT_EQ(after, Concat(Serialised(tag, 4096), audio)) << "old tag and footer are gone";
        }
        EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"song.mp3"});
    }
}

TEST(Id3v2SaveToFile, SavingTheSameTagTwiceIsInPlaceTheSecondTime) {
    test::TempDir dir;
    const std::string path = dir / "song.mp3";
    WriteFileBytes(path, Audio());
    TID3v2Tag tag;
    FillTag(tag);
    ASSERT_EQ(tag.SaveToFile(path), 0);
    const Bytes first = ReadFileBytes(path);
    const ino_t inode = test::Inode(path);
    // The first save left 130 + 4096 = 4226 bytes for the tag. This one needs 130 of them and pads
    // the rest with 4096 again, so the bytes come out identical.
    ASSERT_EQ(tag.SaveToFile(path), 0);
    EXPECT_EQ(ReadFileBytes(path), first);
    EXPECT_EQ(test::Inode(path), inode);

    // A longer title still fits into the padding of the first save.
    tag.SetText("TIT2", std::string(500, 't'));
    // The title is stored as UTF-16: 1 encoding byte, 2 for the byte order mark, 1000 for the text
    // and 2 for the terminator, plus a 10-byte frame header. These 1015 bytes fit the 4226 even on
    // top of the first tag.
    ASSERT_EQ(tag.SaveToFile(path), 0);
    EXPECT_EQ(test::FileSize(path), static_cast<std::int64_t>(first.size()));
    EXPECT_EQ(test::Inode(path), inode);
}

TEST(Id3v2SaveToFile, RewriteThroughALinkReplacesTheFileItPointsTo) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "music");
    const std::string real = dir / "music/song.mp3";
    WriteFileBytes(real, Audio());
    ASSERT_EQ(symlink(real.c_str(), (dir / "link.mp3").c_str()), 0);
    TID3v2Tag tag;
    FillTag(tag);
    ASSERT_EQ(tag.SaveToFile(dir / "link.mp3"), 0);
    // Renaming a new file onto the link's own name would turn the link into a regular file and
    // leave the real song untagged, so the save has to work on the link's target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.mp3"));
    EXPECT_EQ(ReadFileBytes(real), Concat(Serialised(tag, 4096), Audio()));
    EXPECT_EQ(FileNames(dir / "music"), std::set<std::string>{"song.mp3"});
}

TEST(Id3v2SaveToFile, MissingFileIsCreatedWithTagAndPadding) {
    test::TempDir dir;
    const std::string path = dir / "new.mp3";
    TID3v2Tag tag;
    FillTag(tag);
    ASSERT_EQ(tag.SaveToFile(path), 0);
    // With no old bytes to carry over, the file ends with the padding.
    EXPECT_EQ(ReadFileBytes(path), Serialised(tag, 4096));
    EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"new.mp3"});
}

TEST(Id3v2SaveToFile, LinkToAMissingFileGetsItsFileCreatedAndKeepsTheLinkWhenTheSaveFails) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "save fails" : "save succeeds");
        test::TempDir dir;
        std::filesystem::create_directory(dir / "music");
        // A name so long that no temporary name beside it fits the file
        // system makes the rewrite fail.
        const std::string name = fails ? test::LongestNameWithoutRoomForATemporaryName(".mp3") : "song.mp3";
        const std::string real = dir / ("music/" + name);
        // symlink does not need its target to exist, so the link dangles until the save creates
        // the file.
        ASSERT_EQ(symlink(real.c_str(), (dir / "link.mp3").c_str()), 0);
        TID3v2Tag tag;
        FillTag(tag);
        // 6 is the result when the temporary file cannot be created.
        ASSERT_EQ(tag.SaveToFile(dir / "link.mp3"), fails ? 6 : 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.mp3")) << "the link stays";
        if (fails) {
            // Cleaning up after the failure must remove the newly created target, not the link
            // that led to it.
            EXPECT_TRUE(FileNames(dir / "music").empty()) << "the file the save created is gone";
        } else {
            EXPECT_EQ(ReadFileBytes(real), Serialised(tag, 4096));
            EXPECT_EQ(FileNames(dir / "music"), std::set<std::string>{"song.mp3"});
        }
    }
}

TEST(Id3v2SaveToFile, TagsThatCannotBeWrittenLeaveTheFileUntouched) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*fill)(TID3v2Tag&);
        int result;
    } cases[] = {
        {"no frames", [](TID3v2Tag&) {}, Id3v2::ResultNoFrames},
        {"only empty frames",
         [](TID3v2Tag& t) {
             // Frames exist but hold no content, which gives a different code from a tag with no
             // frames at all.
             t.AddFrame("TIT2");
             t.AddFrame("TPE1");
         },
         Id3v2::ResultNoContent},
        {"content only under invalid IDs", [](TID3v2Tag& t) { t.SetText("tit2", "x"); }, Id3v2::ResultNoContent},
        {"version 5",
         [](TID3v2Tag& t) {
             FillTag(t);
             t.MajorVersion = 5;
         },
         Id3v2::ResultBadVersion},
        // The 28-bit size field cannot hold the tag with its padding.
        {"too large for a size field",
         [](TID3v2Tag& t) {
             FillTag(t);
             // 1u << 28 is 268435456, one more than the field can hold, so the padding alone is
             // already too much.
             t.DefaultPadding = 1u << 28;
         },
         Id3v2::ResultOtherFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        WriteFileBytes(path, Audio());
        TID3v2Tag tag;
        c.fill(tag);
        EXPECT_EQ(tag.SaveToFile(path), c.result);
        EXPECT_EQ(ReadFileBytes(path), Audio());
        EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"song.mp3"});
        // The same tag is saved again, so the first refusal must not have altered it in a way that
        // changes the result.
        EXPECT_EQ(tag.SaveToFile(dir / "absent.mp3"), c.result);
        EXPECT_FALSE(std::filesystem::exists(dir / "absent.mp3")) << "a failed save creates no file";
    }
}

TEST(Id3v2SaveToFile, DamagedOrUnsuitableFilesGiveAnErrorAndStayAsTheyWere) {
    struct Case {
        const char* name;
        // The footer case turns on the footer alone: header 10 and size 20 would fit the 35 bytes
        // present, but the 10 footer bytes raise the claim to 40. In the first case the header
        // claims 100010 bytes of a 5010-byte file.
        Bytes content;
        int result;
    } cases[] = {
        {"header size past the end", Concat(Id3v2Header(3, 0, 100000), Audio(5000)), Id3v2::ResultBadStructure},
        {"cut inside the tag", Prefix(Concat(OldTag(3, "TCOM", "Composer", 2000), Audio()), 500),
         Id3v2::ResultBadStructure},
        {"2.4 footer past the end", Concat(Id3v2Header(4, 0x10, 20), Bytes(25, 0)), Id3v2::ResultBadStructure},
        {"RIFF of another form", Concat(FromHex("52 49 46 46 24 00 00 00 41 56 49 20"), Audio(100)),
         Id3v2::ResultOtherFailure},
        {"RF64 of another form", Concat(FromHex("52 46 36 34 FF FF FF FF 41 56 49 20"), Audio(100)),
         Id3v2::ResultBadRf64},
        {"FORM of another form", Concat(FromHex("46 4F 52 4D 00 00 00 24 38 53 56 58"), Audio(100)),
         Id3v2::ResultOtherFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        WriteFileBytes(path, c.content);
        TID3v2Tag tag;
        FillTag(tag);
        EXPECT_EQ(tag.SaveToFile(path), c.result);
        // An extent that cannot be right must not be used to cut or overwrite anything, so every
        // byte has to be the same afterwards.
        EXPECT_EQ(ReadFileBytes(path), c.content);
        EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"song.mp3"});
    }
}

TEST(Id3v2SaveToFile, FoldersAndPipesAreRefusedWithoutWaiting) {
    test::TempDir dir;
    TID3v2Tag tag;
    FillTag(tag);
    std::filesystem::create_directory(dir / "folder.mp3");
    EXPECT_EQ(tag.SaveToFile(dir / "folder.mp3"), 4);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.mp3"));
    // Opening a pipe for reading normally blocks until a writer appears. None does here, so a save
    // that simply opened the path would hang the test instead of returning 4.
    ASSERT_EQ(mkfifo((dir / "pipe.mp3").c_str(), 0644), 0);
    EXPECT_EQ(tag.SaveToFile(dir / "pipe.mp3"), 4);
    EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"folder.mp3", "pipe.mp3"}));
}

TEST(Id3v2SaveToFile, TemporaryFileThatCannotBeCreatedLeavesTheFileAsItWas) {
    // Running as root, permission bits cannot stop the temporary file; a
    // name with no room for a temporary name beside it can.
    test::TempDir dir;
    const std::string name = test::LongestNameWithoutRoomForATemporaryName(".mp3");
    const std::string path = dir / name;
    // The name itself is short enough to create; only a longer temporary name beside it is not.
    // The audio has no tag in front, so the save must take the rewrite route, which needs that
    // temporary file.
    WriteFileBytes(path, Audio());
    TID3v2Tag tag;
    FillTag(tag);
    EXPECT_EQ(tag.SaveToFile(path), 6);
    EXPECT_EQ(ReadFileBytes(path), Audio());
    EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{name}));
}

TEST(Id3v2SaveToFile, FileHeldOpenByAnotherReaderIsNotWritten) {
    // A reader that lets others read but not write holds the file: neither
    // route may write it. The in-place write cannot open it for writing (4);
    // a rewrite finds it in use (10).
    for (bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "in place" : "rewrite");
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        // With 2000 bytes of padding the old tag has room for the new 130 bytes. With none it has
        // only 10 + 10 + 1 + 8 = 29, which forces the rewrite.
        const Bytes content = Concat(OldTag(3, "TCOM", "Composer", fits ? 2000 : 0), Audio());
        WriteFileBytes(path, content);
        // The reader must stay alive until the save has returned. It is declared after dir, so it
        // is destroyed first and the file is closed before the folder is cleaned up.
        Platform::TFileStream reader(path, Platform::FileOpenMode::Read);
        TID3v2Tag tag;
        FillTag(tag);
        EXPECT_EQ(tag.SaveToFile(path), fits ? 4 : 10);
        EXPECT_EQ(ReadFileBytes(path), content);
        EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"song.mp3"});
    }
}
