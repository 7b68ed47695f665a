// Which way a save goes on real files, what it leaves behind, and the files
// it refuses without changing a byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Mp4Fixture.h"
#include "Mp4Tags/Mp4Layout.h"
#include "Mp4Tags/Mp4Tag.h"
#include "Platform/Endian.h"
#include "Platform/FileStream.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

using namespace Mp4Tags;
using mp4test::Atom;
using mp4test::Box;

namespace {

// Each call scans the file afresh, so a layout taken before a save still describes the old bytes.
TMP4Layout LayoutOf(const std::string& path) {
    Platform::TFileStream file(path, Platform::FileOpenMode::Read);
    return ScanLayout(file);
}

void Tag(TMP4Tag& tag, const std::string& title, const test::Bytes& cover = {}) {
    tag.SetText("\u00A9nam", title);
    tag.SetText("\u00A9ART", "The Sine Waves");
    // Without cover bytes, the default, no covr atom is added, rather than an empty one.
    if (cover.empty()) return;
    TMP4AtomData* data = tag.AddAtom("covr")->AddData();
    data->Stream.WriteBytes(cover);
    // Type 14 marks PNG data in an MP4 item, so the cover passed in has to be PNG.
    data->DataType = 14;
}

// The tag starts empty and is not loaded from the file, so a second save that wants the cover has
// to pass it again.
int Save(const std::string& path, const std::string& title, const test::Bytes& cover = {}) {
    TMP4Tag tag;
    Tag(tag, title, cover);
    return tag.SaveToFile(path);
}

// Cuts out the bytes from start up to, but not including, start + size: of 10 bytes, start 3 and
// size 4 leave bytes 0 to 2 and 7 to 9. The range has to lie within the file, since the iterators
// are not checked.
test::Bytes Without(const test::Bytes& file, std::uint64_t start, std::uint64_t size) {
    test::Bytes rest(file.begin(), file.begin() + static_cast<long>(start));
    rest.insert(rest.end(), file.begin() + static_cast<long>(start + size), file.end());
    return rest;
}

}  // namespace

TEST(Mp4Save, ASmallRetagGoesInPlaceAndTouchesOnlyTheRoomOfTheList) {
    // The room: the old list and the free atom behind it, or without a list
    // the free atoms in meta.
    for (const char* operations : {"moov-first meta-free=2000", "moov-first no-ilst meta-free=2000"}) {
        SCOPED_TRACE(operations);
        test::TempDir dir;
        const std::string audio = dir / "a.m4a";
        mp4test::MakeM4a(audio, "aac", operations);
        const test::Bytes before = test::ReadFileBytes(audio);
        // Scanned before the save, because both versions are cut by these old bounds: a byte
        // changed outside the room then shows up as a difference.
        const TMP4Layout layout = LayoutOf(audio);
        const auto inode = test::Inode(audio);
        const std::string md5 = test::AudioMd5(audio);

        ASSERT_EQ(Save(audio, "Morning Tone"), Mp4ResultOk);
        const test::Bytes after = test::ReadFileBytes(audio);
        // A new file renamed over the old one would have another inode, so the same number shows
        // that the save wrote into the existing file.
        EXPECT_EQ(test::Inode(audio), inode);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(Without(after, layout.RoomStart, layout.RoomSize),
                  Without(before, layout.RoomStart, layout.RoomSize));
        const TMP4Layout now = LayoutOf(audio);
        EXPECT_TRUE(now.IlstFound);
        EXPECT_EQ(now.RoomStart, layout.RoomStart);
        EXPECT_EQ(now.RoomSize, layout.RoomSize);  // the list and the free atom behind it fill the room
        EXPECT_EQ(test::AudioMd5(audio), md5);
        const auto lines = mp4test::MutagenLines(audio);
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), "mp4\t\u00A9nam\tMorning Tone") != lines.end());
    }
}

TEST(Mp4Save, ALargeCoverRebuildsTheFileAndMovesTheMediaWithItsOffsets) {
    const struct {
        const char* operations;
    } cases[] = {{"moov-first"}, {"moov-first co64"}, {"moov-first meta-free=2000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operations);
        test::TempDir dir;
        const std::string audio = dir / "a.m4a", image = dir / "big.png";
        mp4test::MakeM4a(audio, "aac", c.operations, 3.0);
        test::MakeImage(image, 400, 300, "-vf noise=alls=100:allf=t+u");  // noise does not compress
        const test::Bytes cover = test::ReadFileBytes(image);
        // The cover has to be far larger than the 2000 free bytes of the third case, or that case
        // would be saved in place and not test the rebuild.
        ASSERT_GT(cover.size(), 100000u);
        chmod(audio.c_str(), 0640);
        const std::string md5 = test::AudioMd5(audio);
        const std::int64_t mdat = mp4test::TopLevelOffset(audio, "mdat");
        const auto inode = test::Inode(audio);

        ASSERT_EQ(Save(audio, "Morning Tone", cover), Mp4ResultOk);
        EXPECT_NE(test::Inode(audio), inode);  // a new file renamed over the old one
        EXPECT_EQ(test::PermissionBits(audio), 0640u);
        EXPECT_FALSE(test::HasTemporaryFileBeside(audio));
        // moov lies in front of mdat, so the media moves back by more than the cover itself: the
        // atoms around the cover and the room behind the list add to it.
        EXPECT_GT(mp4test::TopLevelOffset(audio, "mdat"), mdat + static_cast<std::int64_t>(cover.size()));
        EXPECT_EQ(test::AudioMd5(audio), md5);
        EXPECT_EQ(mp4test::FfmpegCover(audio), cover);

        // The rebuild left 4088 bytes of room: a small retag now goes in place.
        const std::int64_t size = test::FileSize(audio);
        const auto rebuilt_inode = test::Inode(audio);
        // Both titles have 12 characters and the cover is the same, so the new list is as long as
        // the one it replaces.
        ASSERT_EQ(Save(audio, "Evening Tone", cover), Mp4ResultOk);
        EXPECT_EQ(test::Inode(audio), rebuilt_inode);
        EXPECT_EQ(test::FileSize(audio), size);
        EXPECT_EQ(test::AudioMd5(audio), md5);
    }
}

TEST(Mp4Save, AFreeAtomBehindMoovTakesTheGrowthSoTheMediaStays) {
    test::TempDir dir;
    const std::string audio = dir / "a.m4a";
    mp4test::MakeM4a(audio, "alac", "moov-first free-after-moov=20000");
    const test::Bytes before = test::ReadFileBytes(audio);
    const std::int64_t mdat = mp4test::TopLevelOffset(audio, "mdat");
    const std::string md5 = test::AudioMd5(audio);

    ASSERT_EQ(Save(audio, "Morning Tone"), Mp4ResultOk);
    EXPECT_EQ(mp4test::TopLevelOffset(audio, "mdat"), mdat);
    const test::Bytes after = test::ReadFileBytes(audio);
    // A failure has to end the test here: std::equal below reads as many old bytes as the new file
    // has behind mdat, and would run past the end if the new file were longer.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(after.begin() + mdat, after.end(), before.begin() + mdat));
    EXPECT_EQ(test::AudioMd5(audio), md5);
}

// A fragmented file in shapes ffmpeg does not write: a segment index in
// front of moov that counts from its own end to the fragment behind moov,
// 32-bit random-access entries, a track fragment header with an absolute
// base offset. A save that grows moov moves each; one whose 32-bit offset
// would pass 32 bits is refused and changes nothing.
TEST(Mp4Save, FragmentOffsetsInFrontOfAndBehindMoovMoveWithTheMedia) {
    const test::Bytes ftyp = Atom("ftyp", test::TextBytes("iso6\0\0\0\0"));
    // An argument of 0 stores the true place of moof in the random-access entry; another value is
    // stored as it is, even if it points past the end of the file.
    auto build = [&](std::uint32_t random_access_offset) {
        // The sizes are needed before the atoms exist, because offsets inside the atoms depend on
        // them. sidx is 8 bytes of header, 24 of fixed fields and 12 for one reference, 44 in all;
        // moov is its own header, that of mvex and a 32-byte trex, 48 in all.
        const std::uint32_t sidx_size = 8 + 24 + 12, moov_size = 8 + 8 + 32;
        const std::uint32_t moof = static_cast<std::uint32_t>(ftyp.size()) + sidx_size + moov_size;
        test::Bytes sidx = test::FromHex("00 00 00 00  00 00 00 01  00 00 AC 44  00 00 00 00");
        Platform::PutBE32(sidx, moov_size);  // first offset: from the end of the index to the moof
        sidx = test::Concat(sidx, test::FromHex("00 00 00 01  00 00 00 10  00 00 00 00  90 00 00 00"));
        // Flag 1 in the first word says that a 64-bit base offset follows the track ID.
        test::Bytes tfhd = test::FromHex("00 00 00 01  00 00 00 01");
        Platform::PutBE64(tfhd, moof);
        // Version 0 makes the time and the moof offset of an entry 32 bits wide; the offset is
        // added right behind the time.
        test::Bytes tfra = test::FromHex("00 00 00 00  00 00 00 01  00 00 00 00  00 00 00 01  00 00 00 00");
        Platform::PutBE32(tfra, random_access_offset ? random_access_offset : moof);
        tfra = test::Concat(tfra, test::FromHex("01 01 01"));
        const test::Bytes moov = Box("moov", {Box("mvex", {Atom("trex", test::Bytes(24, 0))})});
        // EXPECT and not ASSERT, because a failing ASSERT returns no value and this lambda has to
        // return bytes.
        EXPECT_EQ(moov.size(), moov_size);
        test::Bytes file = test::Concat(ftyp, Atom("sidx", sidx));
        file = test::Concat(test::Concat(file, moov), Box("moof", {Box("traf", {Atom("tfhd", tfhd)})}));
        file = test::Concat(file, Atom("mdat", test::TextBytes("MEDIA")));
        return test::Concat(file,
                            Box("mfra", {Atom("tfra", tfra), Atom("mfro", test::FromHex("00 00 00 00 00 00 00 10"))}));
    };
    test::TempDir dir;
    const std::string path = dir / "a.m4a";
    test::WriteFileBytes(path, build(0));
    ASSERT_EQ(Save(path, "Morning Tone"), Mp4ResultOk);
    const test::Bytes after = test::ReadFileBytes(path);
    const std::int64_t moof = mp4test::TopLevelOffset(path, "moof");
    const std::int64_t sidx = mp4test::TopLevelOffset(path, "sidx");
    EXPECT_EQ(sidx, static_cast<std::int64_t>(ftyp.size()));
    // The field lies 24 bytes into the 44-byte sidx and counts from its end. It held 48, the size
    // of moov, and has to grow with whatever now lies between sidx and moof.
    EXPECT_EQ(sidx + 44 + Platform::GetBE32(&after[static_cast<std::size_t>(sidx) + 24]), moof);
    // Three atom headers of 8 bytes, the flags and the track ID come before the base offset: 24 +
    // 4 + 4 = 32.
    EXPECT_EQ(static_cast<std::int64_t>(Platform::GetBE64(&after[static_cast<std::size_t>(moof) + 32])), moof);
    const std::int64_t mfra = mp4test::TopLevelOffset(path, "mfra");
    EXPECT_EQ(Platform::GetBE32(&after[static_cast<std::size_t>(mfra) + 8 + 8 + 16 + 4]), moof);
    EXPECT_EQ(std::string(after.begin() + moof + 48, after.begin() + moof + 53), "MEDIA");

    // 0xFFFFFFF0 is 16 below 2 to the 32nd, so a move of 16 bytes or more no longer fits the
    // entry. The other offsets would still fit, so this one alone has to stop the save.
    const test::Bytes overflowing = build(0xFFFFFFF0u);
    test::WriteFileBytes(path, overflowing);
    EXPECT_EQ(Save(path, "Morning Tone"), Mp4ResultFragmented);
    EXPECT_EQ(test::ReadFileBytes(path), overflowing);
    EXPECT_EQ(test::FileNames(dir.Path()), std::set<std::string>{"a.m4a"});
}

TEST(Mp4Save, BrokenOrForeignFilesAreRefusedUnchanged) {
    const test::Bytes ftyp = Atom("ftyp", test::TextBytes("M4A \0\0\0\0"));
    const test::Bytes mdat = Atom("mdat", test::Bytes(64, 0x55));
    auto stbl_with = [](const test::Bytes& table) {
        return Box("trak", {Box("mdia", {Box("minf", {Box("stbl", {table})})})});
    };
    auto joined = [](std::vector<test::Bytes> parts) {
        test::Bytes out;
        for (const auto& p : parts) out = test::Concat(out, p);
        return out;
    };
    // A moov of 40 bytes whose child claims all of it again, and so on.
    test::Bytes nested = Atom("ftyp");
    // Each header is 8 bytes long but claims 40, so the first moov has 32 bytes of body while its
    // child claims 40. A scan that ignored the parent's end would go down level after level.
    for (std::uint32_t i = 0; i < 1000; ++i) {
        test::Bytes header;
        Platform::PutBE32(header, 40);
        nested = test::Concat(nested, test::Concat(header, test::TextBytes("moov")));
    }
    // Atoms that add up but hold no moov give NotMp4, while sizes that do not fit give
    // BadStructure: the text case has its first four letters read as a size of about 1.8 billion.
    // The tables that lie claim 1000 entries for 2 and 2 entries for 1. 0xFFFFFF00 is 256 below 2
    // to the 32nd, and with no free atom to take up the growth, the move of mdat pushes it over.
    const struct {
        const char* name;
        test::Bytes file;
        TMp4Result code;
    } cases[] = {
        {"empty", {}, Mp4ResultNotMp4},
        {"no moov", joined({ftyp, mdat}), Mp4ResultNotMp4},
        {"text", test::TextBytes("not really audio"), Mp4ResultBadStructure},
        {"moov past the end", joined({ftyp, test::FromHex("00 00 10 00"), test::TextBytes("moov"), mdat}),
         Mp4ResultBadStructure},
        {"header cut short", joined({ftyp, Box("moov", {}), test::FromHex("00 00 00")}), Mp4ResultBadStructure},
        {"zero size in moov",
         joined({ftyp, Box("moov", {test::FromHex("00 00 00 00"), test::TextBytes("udta")}), mdat}),
         Mp4ResultBadStructure},
        {"child smaller than its header", joined({ftyp, Box("moov", {test::FromHex("00 00 00 04 75 64 74 61")})}),
         Mp4ResultBadStructure},
        {"64-bit size smaller than its header",
         joined({ftyp, Box("moov", {test::FromHex("00 00 00 01 75 64 74 61 00 00 00 00 00 00 00 0A")})}),
         Mp4ResultBadStructure},
        {"meta shorter than version and flags", joined({ftyp, Box("moov", {Box("udta", {Atom("meta", {0, 0})})})}),
         Mp4ResultBadStructure},
        {"stco count lies", joined({ftyp, Box("moov", {stbl_with(mp4test::Stco({100, 200}, 1000))}), mdat}),
         Mp4ResultStcoFailed},
        {"co64 count lies", joined({ftyp, Box("moov", {stbl_with(mp4test::Co64({100}, 2))}), mdat}),
         Mp4ResultCo64Failed},
        {"stco offset would pass 32 bits",
         joined({ftyp, Box("moov", {stbl_with(mp4test::Stco({0xFFFFFF00u}, 1))}), mdat}), Mp4ResultStcoFailed},
        {"moov nested in itself", nested, Mp4ResultBadStructure},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string path = dir / "a.m4a";
        test::WriteFileBytes(path, c.file);
        EXPECT_EQ(Save(path, "Morning Tone"), c.code) << c.name;
        EXPECT_EQ(test::ReadFileBytes(path), c.file) << c.name;
        EXPECT_EQ(test::FileNames(dir.Path()), std::set<std::string>{"a.m4a"}) << c.name;
    }
}

TEST(Mp4Save, AHandAssembledFileGetsItsContainersAndOffsetsRight) {
    // moov first, with an empty udta ending in QuickTime's 4-byte terminator,
    // and a chunk-offset table pointing into the media behind it.
    const test::Bytes ftyp = Atom("ftyp", test::TextBytes("M4A \0\0\0\0"));
    const test::Bytes udta = Atom("udta", test::Bytes(4, 0));
    // The table inside moov holds the place of the media behind moov, so the size has to be known
    // first: header 8, udta 12, the headers of trak, mdia, minf and stbl 32, and stco with one
    // entry 20, which makes 72.
    const std::size_t moov_size = 8 + udta.size() + 8 + 8 + 8 + 8 + 20;
    const std::uint32_t media = static_cast<std::uint32_t>(ftyp.size() + moov_size + 8);
    const test::Bytes moov =
        Box("moov", {udta, Box("trak", {Box("mdia", {Box("minf", {Box("stbl", {mp4test::Stco({media}, 1)})})})})});
    ASSERT_EQ(moov.size(), moov_size);
    test::TempDir dir;
    const std::string path = dir / "a.m4a";
    test::WriteFileBytes(path, test::Concat(test::Concat(ftyp, moov), Atom("mdat", test::TextBytes("MEDIA"))));

    ASSERT_EQ(Save(path, "Morning Tone"), Mp4ResultOk);
    const test::Bytes after = test::ReadFileBytes(path);
    const TMP4Layout layout = LayoutOf(path);
    EXPECT_TRUE(layout.HdlrFound);
    EXPECT_TRUE(layout.IlstFound);
    // The 52 bytes are four headers of 8 and the 20 bytes of stco.
    EXPECT_EQ(layout.Moov.End(), layout.Udta.End() + 52);  // trak behind udta
    EXPECT_EQ(layout.Udta.End(), layout.Meta.End() + 4);   // the terminator stays last
    const std::int64_t mdat = mp4test::TopLevelOffset(path, "mdat");
    Platform::TFileStream file(path, Platform::FileOpenMode::Read);
    const auto tables = FindChunkOffsetTables(file, layout.Moov);
    ASSERT_EQ(tables.size(), 1u);
    // The entry pointed at the first byte behind the mdat header before the save and has to do so
    // again at the new place.
    EXPECT_EQ(Platform::GetBE32(&after[tables[0].EntriesStart]), static_cast<std::uint32_t>(mdat + 8));
    EXPECT_EQ(std::string(after.begin() + mdat + 8, after.end()), "MEDIA");
}
