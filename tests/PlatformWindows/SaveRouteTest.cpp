#include "Platform/SaveRoute.h"

#include <gtest/gtest.h>

#include "Platform/FileSystem.h"
#include "Platform/TemporaryFiles.h"
#include "TestFolder.h"

namespace {

using Platform::TSaveFailure;
using Platform::TSavePlan;
using wintest::Bytes;

const std::vector<std::uint8_t> kOld = Bytes("OLDTAG|audio audio audio");
const std::vector<std::uint8_t> kNewTag = Bytes("A LONGER NEW TAG|");
const std::vector<std::uint8_t> kRewritten = Bytes("A LONGER NEW TAG|audio audio audio");

// A rewrite: the new tag in front of the old file's audio (from offset 7),
// planned against the old file's size and first bytes.
Platform::TPlanFunction RewritePlan() {
    return [](std::int64_t) {
        TSavePlan plan;
        plan.How = TSavePlan::Shape::Pieces;
        plan.Expected = Platform::TFileSnapshot(static_cast<std::int64_t>(kOld.size()), 0, Bytes("OLDTAG|"));
        plan.Pieces = {Platform::TPiece::New(kNewTag), Platform::TPiece::Old(7)};
        return plan;
    };
}

// An in-place save: three bytes over the old tag.
Platform::TPlanFunction PatchPlan() {
    return [](std::int64_t) {
        TSavePlan plan;
        plan.How = TSavePlan::Shape::Patches;
        plan.Expected = Platform::TFileSnapshot(static_cast<std::int64_t>(kOld.size()), 0, Bytes("OLD"));
        plan.Patches = {Platform::TPatch{0, plan.Own(Bytes("NEW"))}};
        return plan;
    };
}

TEST(SaveRouteOnWindows, RewriteReplacesTheFileKeepsItsAttributesAndLeavesNoTemporaryFile) {
    wintest::TestFolder folder;
    const std::string path = folder / "song.mp3";
    wintest::WriteBytes(path, kOld);
    ASSERT_TRUE(SetFileAttributesW(wintest::PathOf(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(Platform::CarryOutSave(path, RewritePlan()), TSaveFailure::None);
    EXPECT_EQ(wintest::ReadBytes(path), kRewritten);
    EXPECT_EQ(wintest::AttributesOf(path) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              DWORD(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.mp3"});
    // The old file was let go: the new one opens exclusively at once.
    EXPECT_NO_THROW(Platform::TFileStream(path, Platform::FileOpenMode::Exclusive));
}

TEST(SaveRouteOnWindows, FileHeldByAnotherProgramIsInUseAndStaysUnchanged) {
    struct Case {
        const char* what;
        Platform::TPlanFunction plan;
        DWORD share;  // what the other program lets others do
        TSaveFailure failure;
    } cases[] = {
        {"rewrite, reader sharing reads", RewritePlan(), FILE_SHARE_READ, TSaveFailure::InUse},
        {"rewrite, reader sharing writes", RewritePlan(), FILE_SHARE_READ | FILE_SHARE_WRITE, TSaveFailure::InUse},
        {"in place, reader sharing reads", PatchPlan(), FILE_SHARE_READ, TSaveFailure::InUseInPlace},
    };
    for (const auto& c : cases) {
        wintest::TestFolder folder;
        const std::string path = folder / "song.mp3";
        wintest::WriteBytes(path, kOld);
        wintest::ForeignHandle other(path, GENERIC_READ, c.share);
        ASSERT_TRUE(other.IsOpen()) << c.what;
        EXPECT_EQ(Platform::CarryOutSave(path, c.plan), c.failure) << c.what;
        EXPECT_EQ(wintest::ReadBytes(path), kOld) << c.what;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.mp3"}) << c.what;
    }
    // A reader that lets others write does not stand in the way of a save
    // in place.
    wintest::TestFolder folder;
    const std::string path = folder / "song.mp3";
    wintest::WriteBytes(path, kOld);
    wintest::ForeignHandle player(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(Platform::CarryOutSave(path, PatchPlan()), TSaveFailure::None);
    EXPECT_EQ(wintest::ReadBytes(path), Bytes("NEWTAG|audio audio audio"));
}

TEST(SaveRouteOnWindows, NoRoomForTheTemporaryFileLeavesTheFileUnchanged) {
    // The file's name leaves no room for the temporary file's: with our
    // suffix it passes the 255 characters a name may have.
    wintest::TestFolder folder;
    const std::string path = folder / (std::string(240, 'n') + ".mp3");
    wintest::WriteBytes(path, kOld);
    ASSERT_EQ(wintest::ReadBytes(path), kOld);
    EXPECT_EQ(Platform::CarryOutSave(path, RewritePlan()), TSaveFailure::CannotCreateTemporary);
    EXPECT_EQ(wintest::ReadBytes(path), kOld);
    EXPECT_EQ(folder.Names().size(), 1u);
}

TEST(SaveRouteOnWindows, ChangedFileIsNotWritten) {
    wintest::TestFolder folder;
    const std::string path = folder / "song.mp3";
    wintest::WriteBytes(path, Bytes("OLDTAG|other audio, other size"));
    EXPECT_EQ(Platform::CarryOutSave(path, RewritePlan()), TSaveFailure::Changed);
    EXPECT_EQ(wintest::ReadBytes(path), Bytes("OLDTAG|other audio, other size"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.mp3"});
}

TEST(SaveRouteOnWindows, NonAsciiPathsRoundTrip) {
    const std::string name = "\xF0\x9F\x8E\xB5 \xC3\xA9t\xC3\xA9.mp3";  // 🎵 été.mp3
    wintest::TestFolder folder(" \xE6\x97\xA5\xE6\x9C\xAC");            // 日本
    const std::string path = folder / name;
    {
        Platform::TFileStream file(path, Platform::FileOpenMode::Create);
        file.WriteBytes(kOld);
    }
    EXPECT_EQ(wintest::ReadBytes(path), kOld);
    EXPECT_TRUE(Platform::FileExists(path));
    EXPECT_EQ(Platform::ExtractFileName(Platform::ExpandFileName(path)), name);
    EXPECT_EQ(Platform::ExtractFileName(Platform::ResolvedPath(path)), name);
    // A leftover under this name is found and removed by the next save, in
    // place or not.
    wintest::WriteBytes(Platform::TemporaryPathFor(path), Bytes("killed run"));
    EXPECT_EQ(Platform::CarryOutSave(path, RewritePlan()), TSaveFailure::None);
    EXPECT_EQ(wintest::ReadBytes(path), kRewritten);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
    wintest::WriteBytes(path, kOld);
    wintest::WriteBytes(Platform::TemporaryPathFor(path), Bytes("killed run"));
    EXPECT_EQ(Platform::CarryOutSave(path, PatchPlan()), TSaveFailure::None);
    EXPECT_EQ(wintest::ReadBytes(path), Bytes("NEWTAG|audio audio audio"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
}

}  // namespace
