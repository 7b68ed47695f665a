// Rewrites on file systems that share blocks between files: data that moves
// by whole blocks is shared with the old file instead of copied, the bytes
// stay the same, and where the kernel copies (ext4) nothing changes.
#include "Platform/SharedBlocks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "Platform/SaveRoute.h"
#include "support/Bytes.h"
#include "support/ScratchFileSystem.h"
#include "support/TestSupport.h"

namespace {

using Platform::TFileSnapshot;
using Platform::TPiece;
using test::Bytes;

constexpr std::int64_t kMiB = 1 << 20;

Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(count);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

TEST(SharedBlocks, PaddingMakesAnyShiftAWholeNumberOfBlocks) {
    const struct {
        std::int64_t shift, block, padding;
    } cases[] = {
        {0, 4096, 0},
        {1, 4096, 4095},
        {4095, 4096, 1},
        {4096, 4096, 0},
        {1234567, 4096, 4096 - 1234567 % 4096},
        {-1, 4096, 1},
        {-4097, 4096, 1},
        {-8192, 4096, 0},
        {5000, 0, 0},
        {5000, 1, 0},
        {100, 65536, 65436},
    };
    for (const auto& c : cases) {
        const std::int64_t padding = Platform::PaddingToShareBlocks(c.shift, c.block);
        EXPECT_EQ(padding, c.padding) << c.shift << " in blocks of " << c.block;
        if (c.block > 1) EXPECT_EQ((c.shift + padding) % c.block, 0);
    }
}

class SharingFileSystem : public testing::TestWithParam<const char*> {};

// The file before the new head: 40 MiB of audio behind a 5000-byte header.
struct TOldFile {
    Bytes header = RandomBytes(5000, 1);
    Bytes audio = RandomBytes(40 * kMiB, 2);
    void WriteTo(const std::string& path) const { test::WriteFileBytes(path, test::Concat(header, audio)); }
};

// A plan that grows the padding behind a new header by what the route asks
// for, as the tag writers do; returns the largest padding the route asked for.
std::int64_t RewriteWithGrownHeader(const std::string& path, const TOldFile& old, Bytes& head) {
    std::int64_t asked = 0;
    const auto header_size = static_cast<std::int64_t>(old.header.size());
    head = RandomBytes(7777, 3);
    const Platform::TSaveFailure failure = Platform::CarryOutSave(path, [&](std::int64_t extra) {
        asked = std::max(asked, extra);
        Platform::TSavePlan plan;
        plan.How = Platform::TSavePlan::Shape::Pieces;
        plan.Expected = TFileSnapshot(header_size + static_cast<std::int64_t>(old.audio.size()), 0, {});
        plan.Pieces = {TPiece::New(head), TPiece::Zeros(extra), TPiece::Old(header_size)};
        plan.Room = {7777 + extra - header_size, static_cast<std::int64_t>(old.audio.size()),
                     Platform::kNoPaddingLimit};
        return plan;
    });
    EXPECT_EQ(failure, Platform::TSaveFailure::None);
    head.resize(head.size() + static_cast<std::size_t>(asked), 0);
    return asked;
}

// The rule of block sharing: which padding a plan's room gets.
TEST(SharedBlocks, PaddingGrowsWithinTheRoomOfThePlan) {
    const struct {
        const char* name;
        Platform::TPaddingRoom room;
        std::int64_t block, padding;
    } cases[] = {
        {"kernel copies", {100, -1, 4096}, 0, 0},
        {"a shift that moves by less than a block", {100, -1, 4096}, 4096, 3996},
        {"a shift back", {-100, -1, 4096}, 4096, 100},
        {"nothing moves", {0, -1, 4096}, 4096, 0},
        {"whole blocks already", {8192, -1, 4096}, 4096, 0},
        {"fewer bytes move than a block", {100, 4095, 4096}, 4096, 0},
        {"exactly a block of bytes moves", {100, 4096, 4096}, 4096, 3996},
        {"the room is too small", {100, -1, 3995}, 4096, 0},
        {"the room just fits", {100, -1, 3996}, 4096, 3996},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::PaddingForSharedBlocks(c.room, c.block), c.padding) << c.name;
}

TEST_P(SharingFileSystem, MovedAudioIsSharedWithTheOldFileNotCopied) {
    MOUNT_SCRATCH_OR_SKIP(fs, GetParam());
    const std::string path = *fs / "song.flac";
    const TOldFile old;
    old.WriteTo(path);
    // A second name keeps the old blocks alive after the rename, so that
    // sharing shows in the extents and in the free space.
    ASSERT_EQ(link(path.c_str(), (*fs / "old.flac").c_str()), 0);
    const std::int64_t free_before = fs->FreeBytes();

    Bytes head;
    ASSERT_GT(RewriteWithGrownHeader(path, old, head), 0) << "the clone probe found no sharing";
    const std::int64_t block =
        Platform::FileBlockSize(Platform::TFileStream(path, Platform::FileOpenMode::Read).Handle());
    EXPECT_EQ(head.size() % static_cast<std::size_t>(block), old.header.size() % static_cast<std::size_t>(block));
    EXPECT_EQ(test::ReadFileBytes(path), test::Concat(head, old.audio));
    EXPECT_GE(test::SharedBytes(path), static_cast<std::int64_t>(old.audio.size()) - 2 * block);
    EXPECT_LT(free_before - fs->FreeBytes(), 2 * kMiB) << "the audio was copied";
}

TEST_P(SharingFileSystem, CopiesOfEquallyAlignedRangesShareTheirWholeBlocks) {
    MOUNT_SCRATCH_OR_SKIP(fs, GetParam());
    const Bytes data = RandomBytes(24 * kMiB, 4);
    test::WriteFileBytes(*fs / "source", data);
    const struct {
        const char* name;
        std::int64_t from, to, count;
        bool shared;
    } cases[] = {
        {"same offset into a block", 1000, 4096 * 3 + 1000, 20 * kMiB, true},
        {"aligned to the source's end", 4096, 8192, 24 * kMiB - 4096, true},
        {"offsets that differ within a block", 1000, 1001, 20 * kMiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = *fs / "target";
        {
            Platform::TFileStream source(*fs / "source", Platform::FileOpenMode::Read);
            Platform::TFileStream out(target, Platform::FileOpenMode::Create);
            out.WriteBuffer(data.data(), static_cast<std::size_t>(c.to));  // any bytes in front
            source.SetPosition(c.from);
            Platform::CopyBetweenFiles(source, out, c.count);
            EXPECT_EQ(source.Position(), c.from + c.count);
            EXPECT_EQ(out.Position(), c.to + c.count);
        }
        const Bytes copied = test::ReadFileBytes(target);
        ASSERT_EQ(copied.size(), static_cast<std::size_t>(c.to + c.count));
        EXPECT_TRUE(std::equal(copied.begin() + c.to, copied.end(), data.begin() + c.from));
        const std::int64_t shared = test::SharedBytes(target);
        if (c.shared) EXPECT_GE(shared, c.count - 2 * 4096);
        else EXPECT_EQ(shared, 0);
        unlink(target.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SharingFileSystem, testing::Values("xfs", "btrfs"));

// Where the kernel copies, the layout is told so and the bytes are the ones
// it asked for, with no padding added.
TEST(SharedBlocks, WhereBlocksAreCopiedTheLayoutIsLeftAsItIs) {
    MOUNT_SCRATCH_OR_SKIP(fs, "ext4");
    const std::string path = *fs / "song.flac";
    const TOldFile old;
    old.WriteTo(path);
    Bytes head;
    EXPECT_EQ(RewriteWithGrownHeader(path, old, head), 0);
    EXPECT_EQ(head.size(), 7777u);
    EXPECT_EQ(test::ReadFileBytes(path), test::Concat(head, old.audio));
}

}  // namespace
