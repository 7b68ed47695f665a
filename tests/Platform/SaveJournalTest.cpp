// The journal of a change in place: its record read back as written, and
// never when a byte of it is wrong or missing; the guard that keeps a replay
// off a file the interrupted save cannot have left; a save stopped after any
// of its steps and completed by the next one to exactly the bytes of an
// uninterrupted save; journals that stay (held, refused) and the saves that
// go ahead without one.
#include "Platform/SaveJournal.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "Platform/SaveRoute.h"
#include "Platform/TemporaryFiles.h"
#include "RouteFaults.h"
#include "support/Bytes.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

using Platform::TFileSnapshot;
using Platform::TJournalRecord;
using Platform::TJournalState;
using Platform::TPatch;
using Platform::TSaveFailure;
using Platform::TSavePlan;
using test::Bytes;
using test::TextBytes;

const std::string kOld = "HEADERaudio-bytes";  // 17 bytes

// Plans of each kind of change in place, on kOld.
struct TChange {
    const char* name;
    TSavePlan (*plan)();
};

const TChange kChanges[] = {
    {"an append, patches over the old bytes and a size field",
     [] {
         TSavePlan plan;
         plan.Expected = TFileSnapshot(17, 0, TextBytes("HEADERaudio"));
         plan.Append = TPatch{17, plan.Own(TextBytes("+chunk")), 3};
         plan.Patches = {{6, plan.Own(TextBytes("AUDIO")), 2}, {0, plan.Own(TextBytes("H")), 0}};
         return plan;
     }},
    {"a tag that shrinks and a cut",
     [] {
         TSavePlan plan;
         plan.Expected = TFileSnapshot(17, 6, TextBytes("audio-bytes"));
         plan.Patches = {{11, plan.Own(TextBytes("=T")), 0}};
         plan.CutAt = 13;
         return plan;
     }},
    {"a header behind the blocks first, the blocks, then zero bytes",
     [] {
         TSavePlan plan;
         plan.Expected = TFileSnapshot(17, 0, TextBytes("HEADER"));
         plan.Patches = {{10, plan.Own(TextBytes("P")), 0}, {6, plan.Own(TextBytes("NEW")), 0}, {11, {}, 4}};
         return plan;
     }},
};

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The file an uninterrupted save of plan leaves.
std::string SavedText(const TSavePlan& plan) {
    Platform::TMemoryStream memory;
    memory.WriteBytes(TextBytes(kOld));
    Platform::WritePatches(memory, plan, [] {});
    memory.SetPosition(0);
    return Text(memory.ReadBytes(static_cast<std::size_t>(memory.Size())));
}

TEST(SaveJournal, ARecordComesBackAsWritten) {
    for (const TChange& change : kChanges) {
        SCOPED_TRACE(change.name);
        const TSavePlan plan = change.plan();
        TJournalRecord record;
        ASSERT_EQ(Platform::JournalStateOf(Platform::EncodeJournal(plan, 17), &record), TJournalState::Valid);
        EXPECT_EQ(record.OldSize, 17);
        EXPECT_EQ(record.NewSize, static_cast<std::int64_t>(SavedText(plan).size()));
        EXPECT_EQ(record.Plan.CutAt, plan.CutAt);
        EXPECT_EQ(record.Plan.Expected.Size, plan.Expected.Size);
        ASSERT_EQ(record.Plan.Expected.Ranges.size(), plan.Expected.Ranges.size());
        for (std::size_t i = 0; i < plan.Expected.Ranges.size(); ++i) {
            EXPECT_EQ(record.Plan.Expected.Ranges[i].Offset, plan.Expected.Ranges[i].Offset);
            EXPECT_EQ(record.Plan.Expected.Ranges[i].Bytes, plan.Expected.Ranges[i].Bytes);
        }
        const auto same = [](const TPatch& a, const TPatch& b) {
            return a.Offset == b.Offset && a.Zeros == b.Zeros &&
                   Bytes(a.Bytes.begin(), a.Bytes.end()) == Bytes(b.Bytes.begin(), b.Bytes.end());
        };
        ASSERT_EQ(record.Plan.Append.has_value(), plan.Append.has_value());
        if (plan.Append) EXPECT_TRUE(same(*record.Plan.Append, *plan.Append));
        ASSERT_EQ(record.Plan.Patches.size(), plan.Patches.size());
        for (std::size_t i = 0; i < plan.Patches.size(); ++i)
            EXPECT_TRUE(same(record.Plan.Patches[i], plan.Patches[i]));
        EXPECT_EQ(SavedText(record.Plan), SavedText(plan)) << "the record carries out the same save";
    }
}

// A record with any byte flipped, or cut short anywhere, is never carried
// out: without our magic it is a rewrite's leftover, with it a torn journal.
TEST(SaveJournal, AFlippedByteOrATornTailIsATornJournal) {
    const Bytes bytes = Platform::EncodeJournal(kChanges[0].plan(), 17);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        Bytes flipped = bytes;
        flipped[at] ^= 0x20;
        EXPECT_EQ(Platform::JournalStateOf(flipped),
                  at < Platform::kJournalMagicLength ? TJournalState::NotAJournal : TJournalState::Torn)
            << "byte " << at;
    }
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const Bytes torn(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(Platform::JournalStateOf(torn),
                  length < Platform::kJournalMagicLength ? TJournalState::NotAJournal : TJournalState::Torn)
            << "length " << length;
        Bytes zeroed = bytes;
        std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(std::max(length, Platform::kJournalMagicLength)),
                  zeroed.end(), 0);
        if (length >= Platform::kJournalMagicLength) EXPECT_EQ(Platform::JournalStateOf(zeroed), TJournalState::Torn);
    }
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(Platform::JournalStateOf(longer), TJournalState::Torn);
}

// The guard lets a replay run on the file in every state the save can have
// left, and on no other.
TEST(SaveJournal, TheGuardTakesOnlyWhatTheInterruptedSaveCanHaveLeft) {
    const TSavePlan append = kChanges[0].plan();  // snapshot "HEADERaudio" at 0; writes 0, 6..12, 17..26
    const TSavePlan cut = kChanges[1].plan();     // snapshot "audio-bytes" at 6; writes 11..13, cut at 13
    const struct {
        const char* name;
        const TSavePlan& plan;
        std::string file;
        bool fits;
    } cases[] = {
        {"the old file", append, kOld, true},
        {"part of the append", append, kOld + "+ch", true},
        {"the append and a patch", append, std::string("HEADERAUDIO\0\0ytes+chunk\0\0\0", 26), true},
        {"the complete save", append, SavedText(append), true},
        {"longer than the save makes it", append, SavedText(append) + "!", false},
        {"shorter than the old file", append, kOld.substr(0, 16), false},
        {"a byte the save does not write changed", append, "HEADEXaudio-bytes", false},
        {"a snapshot byte the save writes changed", append, "hEADERaudio-bytes", true},
        {"cut before the patch", cut, kOld.substr(0, 13), true},
        {"cut after the patch", cut, SavedText(cut), true},
        {"cut further than the save cuts", cut, kOld.substr(0, 12), false},
        {"a byte the cut removes changed", cut, "HEADERaudio-bYtes", true},
        {"a byte the save keeps changed", cut, "HEADERaudiO-bytes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJournalRecord record;
        ASSERT_EQ(Platform::JournalStateOf(Platform::EncodeJournal(c.plan, 17), &record), TJournalState::Valid);
        Platform::TMemoryStream file;
        file.WriteBytes(TextBytes(c.file));
        EXPECT_EQ(Platform::JournalFits(record, file), c.fits);
    }
}

// A file stream that a kill stops after a number of steps (writes and
// cuts): the last write lands half, and nothing after it.
class TStoppingStream : public Platform::TStream {
public:
    TStoppingStream(Platform::TStream& file, int steps) : file_(file), steps_(steps) {}
    bool Stopped() const { return steps_ < 0; }

    std::size_t Read(void* buffer, std::size_t count) override { return file_.Read(buffer, count); }
    std::size_t Write(const void* buffer, std::size_t count) override {
        if (Step()) {
            file_.Write(buffer, count / 2);
            throw Platform::EWriteError("stopped");
        }
        return file_.Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, Platform::SeekOrigin origin) override { return file_.Seek(offset, origin); }
    std::int64_t Size() override { return file_.Size(); }
    void SetSize(std::int64_t size) override {
        if (Step()) throw Platform::EWriteError("stopped");
        file_.SetSize(size);
    }

private:
    bool Step() { return steps_-- <= 0; }

    Platform::TStream& file_;
    int steps_;
};

// A save stopped after every step (its journal on the disk, the file
// partly written) is completed by the next save's recovery to exactly the
// bytes of an uninterrupted save, and the journal goes.
TEST(SaveJournal, ASaveStoppedAfterAnyStepIsCompletedByTheNextOne) {
    for (const TChange& change : kChanges) {
        bool stopped = true;
        for (int steps = 0; stopped; ++steps) {
            SCOPED_TRACE(std::string(change.name) + ", stopped after " + std::to_string(steps) + " steps");
            test::TempDir dir;
            const std::string path = dir / "song.mp3";
            test::WriteFileText(path, kOld);
            const TSavePlan plan = change.plan();
            {
                Platform::TFileStream file(path, Platform::FileOpenMode::ReadWrite);
                Platform::TSaveJournal journal = Platform::TSaveJournal::Open(path, plan, 17);
                ASSERT_TRUE(journal.Written());
                TStoppingStream stopping(file, steps);
                try {
                    Platform::WritePatches(stopping, plan, [] {});
                } catch (const Platform::EWriteError&) {
                }
                stopped = stopping.Stopped();
                if (!stopped) journal.Remove();
            }
            EXPECT_EQ(test::HasTemporaryFileBeside(path), stopped);
            Platform::RecoverInterruptedSaves(path);
            EXPECT_EQ(Text(test::ReadFileBytes(path)), SavedText(plan));
            EXPECT_EQ(test::FileNames(dir.Path()), std::set<std::string>{"song.mp3"});
            // A second recovery, and the same save again, change nothing.
            Platform::RecoverInterruptedSaves(path);
            EXPECT_EQ(Text(test::ReadFileBytes(path)), SavedText(plan));
        }
    }
}

// Leaves the journal of plan beside path, as a save killed right after
// writing it does, and the file as its first steps left it.
void LeaveJournal(const std::string& path, const TSavePlan& plan, int steps) {
    Platform::TFileStream file(path, Platform::FileOpenMode::ReadWrite);
    Platform::TSaveJournal journal = Platform::TSaveJournal::Open(path, plan, 17);
    TStoppingStream stopping(file, steps);
    EXPECT_THROW(Platform::WritePatches(stopping, plan, [] {}), Platform::EWriteError);
}

TSaveFailure Rewrite(const std::string& path, const std::string& text) {
    return Platform::CarryOutSave(path, [&](std::int64_t) {
        TSavePlan plan;
        plan.How = TSavePlan::Shape::Pieces;
        plan.Pieces = {Platform::TPiece::Old(0), Platform::TPiece::New(plan.Own(TextBytes(text)))};
        return plan;
    });
}

TSaveFailure Patch(const std::string& path, const std::string& text) {
    return Platform::CarryOutSave(path, [&](std::int64_t) {
        TSavePlan plan;
        plan.Patches = {{0, plan.Own(TextBytes(text)), 0}};
        return plan;
    });
}

// Every save, a rewrite too, completes a journal before it checks the file
// against its own plan: a rewrite never takes a journal for a leftover.
TEST(SaveJournal, EverySaveCompletesAJournalFirst) {
    const TSavePlan plan = kChanges[0].plan();
    const struct {
        const char* name;
        TSaveFailure (*save)(const std::string&, const std::string&);
        std::string after;
    } saves[] = {
        {"a rewrite", Rewrite, SavedText(plan) + "!"},
        {"a change in place", Patch, "!" + SavedText(plan).substr(1)},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.name);
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        test::WriteFileText(path, kOld);
        LeaveJournal(path, plan, 2);
        EXPECT_EQ(s.save(path, "!"), TSaveFailure::None);
        EXPECT_EQ(Text(test::ReadFileBytes(path)), s.after);
        EXPECT_EQ(test::FileNames(dir.Path()), std::set<std::string>{"song.mp3"});
    }
}

// A journal that a running save holds, and one whose file is not in a state
// that save can have left, stay; so does the file.
TEST(SaveJournal, JournalsThatCannotBeCarriedOutStay) {
    const TSavePlan plan = kChanges[0].plan();
    const struct {
        const char* name;
        bool hold;
        std::string file;
    } cases[] = {
        {"held by a running save", true, kOld},
        {"on a file changed since", false, "another file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        test::WriteFileText(path, kOld);
        LeaveJournal(path, plan, 1);
        const std::string journal = Platform::TemporaryPathFor(path);
        const Bytes journal_bytes = test::ReadFileBytes(journal);
        const int held = open(journal.c_str(), O_RDONLY);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        if (!c.hold) close(held);
        test::WriteFileText(path, c.file);
        const Bytes file_bytes = test::ReadFileBytes(path);
        Platform::RecoverInterruptedSaves(path);
        EXPECT_EQ(test::ReadFileBytes(path), file_bytes);
        EXPECT_EQ(test::ReadFileBytes(journal), journal_bytes);
        // A save of the file goes ahead beside it, and it still stays.
        EXPECT_EQ(Patch(path, "!"), TSaveFailure::None);
        EXPECT_EQ(test::ReadFileBytes(journal), journal_bytes);
        EXPECT_EQ(test::FileNames(dir.Path()), (std::set<std::string>{"song.mp3", "song.mp3.inkstamp.tmp"}));
        if (c.hold) close(held);
    }
}

// A save that grows the file on a full disk fails before any old byte
// changes: when the room for the growth cannot be reserved, or when a write
// behind the old end fails (here: a file size limit), the file is the old
// one exactly and no journal is left.
TEST(SaveJournal, AFullDiskStopsAGrowingSaveBeforeTheFileChanges) {
    const struct {
        const char* name;
        bool fail_reserve;
        rlim_t size_limit;
        std::int64_t grow_at;
    } cases[] = {
        {"no room to reserve, a patch over the old bytes", true, RLIM_INFINITY, 6},
        {"no room to reserve, a patch behind the old end", true, RLIM_INFINITY, 17},
        {"a write behind the old end fails", false, 4096, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir / "song.mp3";
        test::WriteFileText(path, kOld);
        TSaveFailure failure = TSaveFailure::None;
        {
            const routefaults::TFileSizeLimit limit(c.size_limit);
            const routefaults::TFault fault(false, -1, c.fail_reserve);
            failure = Platform::CarryOutSave(path, [&](std::int64_t) {
                TSavePlan plan;
                plan.Patches = {{c.grow_at, plan.Own(TextBytes("NEW TAG")), 64 * 1024}};
                return plan;
            });
        }
        EXPECT_EQ(failure, TSaveFailure::WriteFailed);
        EXPECT_EQ(Text(test::ReadFileBytes(path)), kOld);
        EXPECT_EQ(test::FileNames(dir.Path()), std::set<std::string>{"song.mp3"});
    }
}

// Where no journal can be made beside the file (a folder that this user may
// not write, a name with no room for ours), the change in place goes ahead
// without one, as it always did.
TEST(SaveJournal, AFolderThatRefusesNewFilesStillSavesInPlace) {
    test::TempDir dir;
    const std::string long_path = dir / test::LongestNameWithoutRoomForATemporaryName(".mp3");
    test::WriteFileText(long_path, kOld);
    EXPECT_EQ(Patch(long_path, "!"), TSaveFailure::None);
    EXPECT_EQ(Text(test::ReadFileBytes(long_path)), "!" + kOld.substr(1));

    if (geteuid() != 0) GTEST_SKIP() << "needs root to play a user who may write the file, not its folder";
    constexpr uid_t kUser = 43220;
    const std::string folder = dir / "readonly";
    chmod(dir.Path().c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/song.mp3";
    test::WriteFileText(path, kOld);
    ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setresgid(kUser, kUser, kUser) != 0 || setresuid(kUser, kUser, kUser) != 0) _exit(2);
        _exit(Patch(path, "!") == TSaveFailure::None ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Text(test::ReadFileBytes(path)), "!" + kOld.substr(1));
    EXPECT_EQ(test::FileNames(folder), std::set<std::string>{"song.mp3"});
}

}  // namespace
