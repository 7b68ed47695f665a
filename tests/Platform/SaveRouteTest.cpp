// The one save route: a plan of each shape (patches, an append, pieces,
// transformed pieces) carried out, and refused or failed without harm when
// the file changed, is held, or a write, rename or flush fails; what it never
// touches (files of the user's beside the target); leftovers of killed runs;
// the owner and group it keeps.
#include "Platform/SaveRoute.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "Platform/FileSystem.h"
#include "Platform/SaveJournal.h"
#include "Platform/TemporaryFiles.h"
#include "RouteFaults.h"
#include "support/Bytes.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

using Platform::TFileSnapshot;
using Platform::TPiece;
using Platform::TSaveFailure;
using Platform::TSavePlan;
using test::Bytes;
using test::FileNames;
using test::TextBytes;

const std::string kOld = "HEADERaudio-bytes";  // 17 bytes

// Upper-cases the old bytes on their way into the new file.
void UpperCase(Platform::TStream& old_file, std::int64_t, std::int64_t count, Platform::TStream& out) {
    Bytes bytes = old_file.ReadBytes(static_cast<std::size_t>(count));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(std::toupper(b));
    out.WriteBytes(bytes);
}

struct TShape {
    const char* name;
    TSavePlan (*plan)();
    std::string after;  // the file after the save
    rlim_t size_limit;  // a file size at which a write of the save fails
};

const TShape kShapes[] = {
    {"patches",
     [] {
         TSavePlan plan;
         plan.Expected = TFileSnapshot(17, 6, TextBytes("aud"));
         plan.Patches = {{6, plan.Own(TextBytes("AUD")), 0}, {15, plan.Own(TextBytes("BYTES")), 1}};
         return plan;
     },
     std::string("HEADERAUDio-bytBYTES") + '\0', 17},
    {"an append",
     [] {
         TSavePlan plan;
         plan.Expected = TFileSnapshot(17, 0, TextBytes("HEAD"));
         plan.Append = Platform::TPatch{17, plan.Own(TextBytes("+chunk")), 2};
         plan.Patches = {{0, plan.Own(TextBytes("head")), 0}};
         return plan;
     },
     std::string("headERaudio-bytes+chunk") + '\0' + '\0', 17},
    {"pieces",
     [] {
         TSavePlan plan;
         plan.How = TSavePlan::Shape::Pieces;
         plan.Expected = TFileSnapshot(17, 0, TextBytes("HEAD"));
         plan.Pieces = {TPiece::Old(0, 2), TPiece::New(plan.Own(TextBytes("NEWTAG"))), TPiece::Old(6, 5),
                        TPiece::Zeros(2), TPiece::Old(11)};
         return plan;
     },
     std::string("HENEWTAGaudio") + '\0' + '\0' + "-bytes", 10},
    {"transformed pieces",
     [] {
         TSavePlan plan;
         plan.How = TSavePlan::Shape::Pieces;
         plan.Expected = TFileSnapshot(17, 6, TextBytes("audio"));
         plan.Pieces = {TPiece::Old(0, 6), TPiece::Transformed(6, TPiece::kToEnd, UpperCase)};
         return plan;
     },
     "HEADERAUDIO-BYTES", 10},
};

bool IsPieces(const TShape& shape) { return shape.plan().How == TSavePlan::Shape::Pieces; }

TSaveFailure Save(const std::string& path, const TShape& shape) {
    return Platform::CarryOutSave(path, [&](std::int64_t) { return shape.plan(); });
}

// A fresh file in a folder of its own.
struct TTarget {
    test::TempDir dir;
    std::string path = dir / "song.mp3";
    TTarget() {
        test::WriteFileText(path, kOld);
        chmod(path.c_str(), 0640);
    }
    std::string Text() const {
        const Bytes bytes = test::ReadFileBytes(path);
        return {bytes.begin(), bytes.end()};
    }
    std::set<std::string> Names() const { return FileNames(dir.Path()); }
};

TEST(SaveRoute, EachShapeOfPlanIsCarriedOut) {
    for (const TShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        TTarget target;
        const unsigned long inode = test::Inode(target.path);
        EXPECT_EQ(Save(target.path, shape), TSaveFailure::None);
        EXPECT_EQ(target.Text(), shape.after);
        EXPECT_EQ(test::PermissionBits(target.path), 0640u);
        EXPECT_EQ(test::Inode(target.path) != inode, IsPieces(shape)) << "a new file only for pieces";
        EXPECT_EQ(target.Names(), std::set<std::string>{"song.mp3"});
    }
}

// A plan made from a file that has changed since is never carried out.
TEST(SaveRoute, AFileThatChangedSinceItWasReadIsNotWritten) {
    for (const TShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        TTarget target;
        test::WriteFileText(target.path, kOld + "!");
        EXPECT_EQ(Save(target.path, shape), TSaveFailure::Changed);
        EXPECT_EQ(target.Text(), kOld + "!");
        EXPECT_EQ(target.Names(), std::set<std::string>{"song.mp3"});
    }
    // Every range of the snapshot counts, bytes past the end too.
    const struct {
        const char* name;
        TFileSnapshot snapshot;
    } snapshots[] = {
        {"other size", {99, 0, {}}},
        {"other bytes", {-1, 0, TextBytes("XX")}},
        {"bytes past the end", {-1, 15, TextBytes("tes!")}},
    };
    for (const auto& c : snapshots) {
        SCOPED_TRACE(c.name);
        TTarget target;
        TFileSnapshot two = TFileSnapshot(17, 0, TextBytes("HEAD"));
        two.Ranges.insert(two.Ranges.end(), c.snapshot.Ranges.begin(), c.snapshot.Ranges.end());
        if (c.snapshot.Size >= 0) two.Size = c.snapshot.Size;
        for (const auto how : {TSavePlan::Shape::Patches, TSavePlan::Shape::Pieces}) {
            const TSaveFailure failure = Platform::CarryOutSave(target.path, [&](std::int64_t) {
                TSavePlan plan;
                plan.How = how;
                plan.Expected = two;
                plan.Patches = {{0, plan.Own(TextBytes("T")), 0}};
                plan.Pieces = {TPiece::New(plan.Own(TextBytes("T")))};
                return plan;
            });
            EXPECT_EQ(failure, TSaveFailure::Changed);
        }
        EXPECT_EQ(target.Text(), kOld);
    }
}

// Another of our processes holds the file: a rewrite finds it in use, the
// in-place write cannot open it for writing; either way nothing is written.
TEST(SaveRoute, AFileHeldByAnotherSaveIsNotWritten) {
    for (const TShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        TTarget target;
        Platform::TFileStream reader(target.path, Platform::FileOpenMode::Read);
        EXPECT_EQ(Save(target.path, shape), IsPieces(shape) ? TSaveFailure::InUse : TSaveFailure::InUseInPlace);
        EXPECT_EQ(target.Text(), kOld);
        EXPECT_EQ(target.Names(), std::set<std::string>{"song.mp3"});
    }
}

// A full disk (here: a file size limit) fails the write: a rewrite leaves
// the old file and no temporary file; in place, the journal cannot be
// written and the file is not touched.
TEST(SaveRoute, AWriteThatFailsLeavesTheOldFile) {
    for (const TShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        TTarget target;
        TSaveFailure failure = TSaveFailure::None;
        {
            const routefaults::TFileSizeLimit limit(shape.size_limit);
            failure = Save(target.path, shape);
        }
        EXPECT_EQ(failure, TSaveFailure::WriteFailed);
        // In place, it is the journal's write that fails, before the file changes.
        EXPECT_EQ(target.Text(), kOld);
        EXPECT_EQ(target.Names(), std::set<std::string>{"song.mp3"});
    }
}

TEST(SaveRoute, ARenameThatFailsLeavesTheOldFileAndNoTemporaryFile) {
    for (const TShape& shape : kShapes) {
        if (!IsPieces(shape)) continue;
        SCOPED_TRACE(shape.name);
        TTarget target;
        TSaveFailure failure = TSaveFailure::None;
        {
            const routefaults::TFault fault(true);
            failure = Save(target.path, shape);
        }
        EXPECT_EQ(failure, TSaveFailure::WriteFailed);
        EXPECT_EQ(target.Text(), kOld);
        EXPECT_EQ(target.Names(), std::set<std::string>{"song.mp3"});
    }
}

// A save whose flush fails is reported failed, whatever was written: the
// file then holds the old bytes or the new ones, or the journal that the
// next run completes the save from. A rewrite's first flush is the new
// file's, the second the folder's after the rename; in place, the first is
// the journal's (which then goes, the file untouched), then an append's own
// (after which it is cut off again, but the journal stays, for the cut
// cannot be flushed either), then the file's (the journal stays).
TEST(SaveRoute, ASaveWhoseFlushFailsIsReportedFailed) {
    const struct {
        const char* shape;
        int flushes_that_pass;
        bool new_bytes;
        bool journal_stays;
    } cases[] = {
        {"patches", 0, false, false},   {"patches", 1, true, true},
        {"an append", 0, false, false}, {"an append", 1, false, true},
        {"an append", 2, true, true},   {"pieces", 0, false, false},
        {"pieces", 1, true, false},     {"transformed pieces", 1, true, false},
    };
    for (const auto& c : cases) {
        const TShape& shape = *std::find_if(std::begin(kShapes), std::end(kShapes),
                                            [&](const TShape& s) { return std::string(s.name) == c.shape; });
        SCOPED_TRACE(std::string(c.shape) + " after " + std::to_string(c.flushes_that_pass) + " flushes");
        TTarget target;
        TSaveFailure failure = TSaveFailure::None;
        {
            const routefaults::TFault fault(false, c.flushes_that_pass);
            failure = Save(target.path, shape);
        }
        EXPECT_EQ(failure, TSaveFailure::WriteFailed);
        EXPECT_EQ(target.Text(), c.new_bytes ? shape.after : kOld);
        EXPECT_EQ(target.Names().size(), c.journal_stays ? 2u : 1u);
        Platform::RecoverInterruptedSaves(target.path);
        EXPECT_EQ(target.Text(), c.new_bytes || c.journal_stays ? shape.after : kOld);
        EXPECT_EQ(target.Names(), std::set<std::string>{"song.mp3"});
    }
}

// Where the kernel shares blocks, a pieces plan is asked again for the
// padding of the platform's rule; elsewhere, and for patches, only once,
// without padding.
TEST(SaveRoute, ThePlanFunctionIsAskedForPaddingOnlyWhereBlocksAreShared) {
    TTarget target;
    std::vector<std::int64_t> asked;
    const TSaveFailure failure = Platform::CarryOutSave(target.path, [&](std::int64_t extra) {
        asked.push_back(extra);
        TSavePlan plan;
        plan.How = TSavePlan::Shape::Pieces;
        plan.Pieces = {TPiece::New(plan.Own(TextBytes("NEW"))), TPiece::Zeros(extra), TPiece::Old(6)};
        plan.Room = {3 + extra - 6, -1, Platform::kNoPaddingLimit};
        return plan;
    });
    EXPECT_EQ(failure, TSaveFailure::None);
    EXPECT_EQ(asked, std::vector<std::int64_t>{0}) << "a file smaller than a block shares nothing";
    EXPECT_EQ(target.Text(), "NEWaudio-bytes");
}

// A member of the file's group who does not own it rewrites the file: the
// new file keeps the group (the owner cannot be kept without privileges).
TEST(SaveRoute, ARewriteKeepsTheGroupOfTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play the group member";
    constexpr uid_t kOwner = 43210;
    constexpr gid_t kGroup = 43211;
    constexpr uid_t kMember = 43212;
    constexpr gid_t kMemberOwnGroup = 43213;
    TTarget target;
    chmod(target.dir.Path().c_str(), 0777);
    ASSERT_EQ(chown(target.path.c_str(), kOwner, kGroup), 0);
    chmod(target.path.c_str(), 0664);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const gid_t groups[] = {kGroup};
        if (setgroups(1, groups) != 0 || setresgid(kMemberOwnGroup, kMemberOwnGroup, kMemberOwnGroup) != 0 ||
            setresuid(kMember, kMember, kMember) != 0)
            _exit(2);
        _exit(Save(target.path, kShapes[2]) == TSaveFailure::None ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    ASSERT_EQ(stat(target.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_uid, kMember);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(target.Text(), kShapes[2].after);
}

TSaveFailure Rewrite(const std::string& path, const Bytes& bytes) {
    return Platform::CarryOutSave(path, [&](std::int64_t) {
        TSavePlan plan;
        plan.How = TSavePlan::Shape::Pieces;
        plan.Pieces = {TPiece::New(bytes)};
        return plan;
    });
}

TSaveFailure WriteInPlace(const std::string& path, const Bytes& bytes) {
    return Platform::CarryOutSave(path, [&](std::int64_t) {
        TSavePlan plan;
        plan.Patches = {{0, bytes, 0}};
        return plan;
    });
}

// Every name a temporary file of a save has ever had, and our own names when
// something that is not ours stands there: whatever the user keeps under
// them survives a save byte for byte.
TEST(SaveRoute, FilesOfTheUserBesideTheTargetSurvive) {
    const char* const names[] = {
        "k.flac~",        "k.flac.tmp",     "k.tmp",          "k.rest",
        "k.moovAtomRest", "k.udtaAtomRest", "k.metaAtomRest", "k.flac.inkstamp.tmp-not-ours",
    };
    test::TempDir dir;
    const std::string path = dir / "k.flac";
    test::WriteFileText(path, "old");
    for (const char* name : names) test::WriteFileText(dir / name, std::string("user data of ") + name);
    const Bytes tag = TextBytes("new");
    EXPECT_EQ(Rewrite(path, tag), TSaveFailure::None);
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
        EXPECT_EQ(Rewrite(path, tag), TSaveFailure::None);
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
        EXPECT_EQ(in_place ? WriteInPlace(path, tag) : Rewrite(path, tag), TSaveFailure::None);
        close(held);
        EXPECT_EQ(test::ReadFileBytes(path), tag);
        EXPECT_EQ(FileNames(dir.Path()),
                  (std::set<std::string>{"song.mp3", "other.mp3.inkstamp.tmp", "song.mp3.inkstamp-Held01.tmp"}));
    }
}

// A library's own failure in a transform passes through; the old file and
// nothing else stays.
TEST(SaveRoute, ATransformThatFailsHalfWayLeavesTheOldFile) {
    TTarget target;
    const auto fail_half_way = [](Platform::TStream& old_file, std::int64_t, std::int64_t, Platform::TStream& out) {
        out.CopyFrom(old_file, 4);
        throw std::runtime_error("a page that does not parse");
    };
    EXPECT_THROW(Platform::CarryOutSave(target.path,
                                        [&](std::int64_t) {
                                            TSavePlan plan;
                                            plan.How = TSavePlan::Shape::Pieces;
                                            plan.Pieces = {TPiece::Transformed(0, TPiece::kToEnd, fail_half_way)};
                                            return plan;
                                        }),
                 std::runtime_error);
    EXPECT_EQ(target.Text(), kOld);
    EXPECT_EQ(target.Names(), std::set<std::string>{"song.mp3"});
}

// Each library reports the route's failures through one table.
TEST(SaveRoute, FailureKindsBecomeTheCodesOfATable) {
    constexpr Platform::TSaveFailureCodes codes{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(codes.Code(TSaveFailure::None), 0);
    EXPECT_EQ(codes.Code(TSaveFailure::CannotOpen), 1);
    EXPECT_EQ(codes.Code(TSaveFailure::InUse), 2);
    EXPECT_EQ(codes.Code(TSaveFailure::InUseInPlace), 3);
    EXPECT_EQ(codes.Code(TSaveFailure::CannotCreateTemporary), 4);
    EXPECT_EQ(codes.Code(TSaveFailure::Changed), 5);
    EXPECT_EQ(codes.Code(TSaveFailure::WriteFailed), 6);
    // A table that leaves kinds out, or maps one to 0, never reports success.
    constexpr Platform::TSaveFailureCodes short_table{1, 2, 0};
    EXPECT_EQ(short_table.Code(TSaveFailure::None), 0);
    EXPECT_EQ(short_table.Code(TSaveFailure::InUse), 2);
    for (const auto kind : {TSaveFailure::InUseInPlace, TSaveFailure::CannotCreateTemporary, TSaveFailure::Changed,
                            TSaveFailure::WriteFailed})
        EXPECT_EQ(short_table.Code(kind), 65535);
    test::TempDir dir;
    EXPECT_EQ(Rewrite(dir / "missing.mp3", TextBytes("x")), TSaveFailure::CannotOpen);
    const std::string long_path = dir / test::LongestNameWithoutRoomForATemporaryName(".mp3");
    test::WriteFileText(long_path, "old");
    EXPECT_EQ(Rewrite(long_path, TextBytes("x")), TSaveFailure::CannotCreateTemporary);
}

// A plan function that fails on the platform's side (a read of the file it
// makes) is a failure of the save, like any other, for either shape.
TEST(SaveRoute, APlanFunctionThatFailsIsAFailureKind) {
    TTarget target;
    int asked = 0;
    const TSaveFailure failure = Platform::CarryOutSave(target.path, [&](std::int64_t) -> TSavePlan {
        ++asked;
        throw Platform::EReadError();
    });
    EXPECT_EQ(failure, TSaveFailure::WriteFailed);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(target.Text(), kOld);
    EXPECT_EQ(target.Names(), std::set<std::string>{"song.mp3"});
}

TEST(TemporaryFiles, OnlyOurFormsCountAsOurs) {
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {"a.mp3.inkstamp.tmp", true},
        {"a.mp3.inkstamp-x1Y2z3.tmp", true},
        {"a.mp3.tmp", false},
        {"a.mp3~", false},
        {"a.mp3.inkstamp-x1Y2z.tmp", false},
        {"a.mp3.inkstamp-x1Y2z3!.tmp", false},
        {"a.mp3.inkstamp-x1/2z3.tmp", false},
        {"b.mp3.inkstamp.tmp", false},
        {"a.mp3.inkstamp.tmp.bak", false},
        {"a.mp3.inkstamp.inkstamp.tmp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::IsTemporaryNameFor("a.mp3", c.name), c.ours) << c.name;
}

}  // namespace
