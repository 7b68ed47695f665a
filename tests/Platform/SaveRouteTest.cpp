// The two save routes: what a rewrite puts together, what it never touches
// (files of the user's beside the target), leftovers of killed runs, and the
// checks that keep a stale plan from being written.
#include "Platform/SaveRoute.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "Platform/FileSystem.h"
#include "Platform/TemporaryFiles.h"
#include "support/Bytes.h"
#include "support/TestSupport.h"

namespace {

using Platform::TFileSnapshot;
using Platform::TPiece;
using test::Bytes;
using test::FileNames;
using test::TextBytes;

TEST(SaveRoute, RewritePutsOldRangesAndNewBytesTogether) {
    test::TempDir dir;
    const std::string path = dir / "song.mp3";
    test::WriteFileText(path, "HEADERaudio-bytes");
    chmod(path.c_str(), 0604);
    const Bytes tag = TextBytes("NEWTAG");
    const TPiece pieces[] = {TPiece::Old(0, 2), TPiece::New(tag), TPiece::Old(6, 5), TPiece::Old(11)};
    Platform::RewriteFile(path, TFileSnapshot{17, 0, TextBytes("HEAD")}, pieces);
    EXPECT_EQ(test::ReadFileBytes(path), TextBytes("HENEWTAGaudio-bytes"));
    EXPECT_EQ(test::PermissionBits(path), 0604u);
    EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"song.mp3"});
}

TEST(SaveRoute, InPlaceWritesOnlyItsBytesAndCanCutTheFile) {
    test::TempDir dir;
    const std::string path = dir / "song.ape";
    test::WriteFileText(path, "audio|OLDTAG|tail");
    const unsigned long inode = test::Inode(path);
    const Bytes tag = TextBytes("NEW");
    Platform::WriteInPlace(path, TFileSnapshot{17, 6, TextBytes("OLD")}, 6, tag, 9);
    EXPECT_EQ(test::ReadFileBytes(path), TextBytes("audio|NEW"));
    EXPECT_EQ(test::Inode(path), inode);
}

// A plan made from a file that has changed since is never carried out.
TEST(SaveRoute, AFileThatChangedSinceItWasReadIsNotWritten) {
    const struct {
        const char* name;
        TFileSnapshot snapshot;
    } cases[] = {
        {"other size", {99, 0, {}}},
        {"other bytes", {-1, 0, TextBytes("XX")}},
        {"bytes past the end", {-1, 8, TextBytes("0123")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "a.flac";
        test::WriteFileText(path, "fLaC-data");
        const Bytes tag = TextBytes("T");
        const TPiece pieces[] = {TPiece::New(tag), TPiece::Old(0)};
        EXPECT_THROW(Platform::RewriteFile(path, c.snapshot, pieces), Platform::EFileChanged);
        EXPECT_THROW(Platform::WriteInPlace(path, c.snapshot, 0, tag), Platform::EFileChanged);
        EXPECT_EQ(test::ReadFileBytes(path), TextBytes("fLaC-data"));
        EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"a.flac"});
    }
}

// A writer that fails half-way (a page that does not parse, a full disk)
// leaves the original and no temporary file.
TEST(SaveRoute, AWriterThatFailsHalfWayLeavesTheOriginal) {
    test::TempDir dir;
    const std::string path = dir / "a.ogg";
    test::WriteFileText(path, "OggS-pages");
    auto fail_half_way = [](Platform::TFileStream& old_file, Platform::TFileStream& new_file) {
        new_file.CopyFrom(old_file, 4);
        throw Platform::EReadError();
    };
    EXPECT_THROW(Platform::RewriteFileWith(path, {}, fail_half_way), Platform::EReadError);
    EXPECT_EQ(test::ReadFileBytes(path), TextBytes("OggS-pages"));
    EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"a.ogg"});
}

TEST(SaveRoute, AFileHeldByAnotherSaveIsNotRewritten) {
    test::TempDir dir;
    const std::string path = dir / "a.mp3";
    test::WriteFileText(path, "old");
    Platform::TFileStream reader(path, Platform::FileOpenMode::Read);
    const Bytes tag = TextBytes("new");
    const TPiece pieces[] = {TPiece::New(tag)};
    EXPECT_THROW(Platform::RewriteFile(path, {}, pieces), Platform::EFileInUse);
    EXPECT_EQ(test::ReadFileBytes(path), TextBytes("old"));
    EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"a.mp3"});
}

// Every name a temporary file of a save has ever had, and our own names when
// something that is not ours stands there: whatever the user keeps under
// them survives a save byte for byte.
TEST(SaveRoute, FilesOfTheUserBesideTheTargetSurvive) {
    const char* const names[] = {
        "k.flac~",           "k.flac.tmp",          "k.tmp",          "k.rest",
        "k.moovAtomRest",    "k.udtaAtomRest",      "k.metaAtomRest", "k.flac.inkstamp.tmp-not-ours",
    };
    test::TempDir dir;
    const std::string path = dir / "k.flac";
    test::WriteFileText(path, "old");
    for (const char* name : names) test::WriteFileText(dir / name, std::string("user data of ") + name);
    const Bytes tag = TextBytes("new");
    const TPiece pieces[] = {TPiece::New(tag)};
    Platform::RewriteFile(path, {}, pieces);
    EXPECT_EQ(test::ReadFileBytes(path), tag);
    for (const char* name : names)
        EXPECT_EQ(test::ReadFileBytes(dir / name), TextBytes(std::string("user data of ") + name)) << name;
}

// Under our own first name stands something that is not a leftover of ours:
// it stays as it is and the save takes a unique name.
TEST(SaveRoute, WhatStandsUnderOurNameAndIsNotALeftoverStays) {
    const struct {
        const char* name;
        void (*make)(const std::string& at, const std::string& dir);
    } cases[] = {
        {"a folder", [](const std::string& at, const std::string&) { mkdir(at.c_str(), 0755); }},
        {"a link to a file of the user's",
         [](const std::string& at, const std::string& dir) {
             test::WriteFileText(dir + "/victim", "keep me");
             ASSERT_EQ(symlink((dir + "/victim").c_str(), at.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        test::WriteFileText(path, "old");
        const std::string ours = Platform::TemporaryPathFor(path);
        c.make(ours, dir.Path());
        const auto before = FileNames(dir.Path());
        const Bytes tag = TextBytes("new");
        const TPiece pieces[] = {TPiece::New(tag)};
        Platform::RewriteFile(path, {}, pieces);
        EXPECT_EQ(test::ReadFileBytes(path), tag);
        EXPECT_EQ(FileNames(dir.Path()), before);
        if (Platform::FileExists(dir / "victim")) EXPECT_EQ(test::ReadFileBytes(dir / "victim"), TextBytes("keep me"));
    }
}

// Leftovers of killed runs, in both of our forms, are removed by the next
// save of the same file, in place or not; one that a running save holds, and
// the leftovers of other files, stay.
TEST(SaveRoute, LeftoversOfKilledRunsGoWithTheNextSave) {
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "rewrite");
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        test::WriteFileText(path, "old");
        test::WriteFileText(dir / "song.mp3.inkstamp.tmp", "leftover");
        test::WriteFileText(dir / "song.mp3.inkstamp-Ab3xY9.tmp", "leftover");
        test::WriteFileText(dir / "other.mp3.inkstamp.tmp", "another file's leftover");
        test::WriteFileText(dir / "song.mp3.inkstamp-Held01.tmp", "a save that still runs");
        const int held = open((dir / "song.mp3.inkstamp-Held01.tmp").c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

        const Bytes tag = TextBytes("new");
        if (in_place) {
            Platform::WriteInPlace(path, {}, 0, tag);
        } else {
            const TPiece pieces[] = {TPiece::New(tag)};
            Platform::RewriteFile(path, {}, pieces);
        }
        close(held);
        EXPECT_EQ(test::ReadFileBytes(path), tag);
        EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"song.mp3", "other.mp3.inkstamp.tmp",
                                                             "song.mp3.inkstamp-Held01.tmp"}));
    }
}

TEST(TemporaryFiles, OnlyOurFormsCountAsOurs) {
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {"a.mp3.inkstamp.tmp", true},     {"a.mp3.inkstamp-x1Y2z3.tmp", true}, {"a.mp3.tmp", false},
        {"a.mp3~", false},                {"a.mp3.inkstamp-x1Y2z.tmp", false}, {"a.mp3.inkstamp-x1Y2z3!.tmp", false},
        {"a.mp3.inkstamp-x1/2z3.tmp", false}, {"b.mp3.inkstamp.tmp", false},   {"a.mp3.inkstamp.tmp.bak", false},
        {"a.mp3.inkstamp.inkstamp.tmp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::IsTemporaryNameFor("a.mp3", c.name), c.ours) << c.name;
}

}  // namespace
