// The journal of a change in place on Windows: a save leaves none; one that
// a killed save left is carried out by the next save; one that a program
// holds open stays.
#include "Platform/SaveJournal.h"

#include <gtest/gtest.h>

#include "Platform/SaveRoute.h"
#include "Platform/TemporaryFiles.h"
#include "TestFolder.h"

namespace {

using Platform::TSaveFailure;
using Platform::TSavePlan;
using wintest::Bytes;

const std::vector<std::uint8_t> kOld = Bytes("OLDTAG|audio audio audio");

// The journal of a save that writes "NEWTAG" over the old tag and a byte
// behind the audio, and the file that save leaves.
TSavePlan TagPlan() {
    TSavePlan plan;
    plan.Expected = Platform::TFileSnapshot(static_cast<std::int64_t>(kOld.size()), 0, Bytes("OLDTAG|"));
    plan.Append = Platform::TPatch{static_cast<std::int64_t>(kOld.size()), plan.Own(Bytes("!")), 0};
    plan.Patches = {{0, plan.Own(Bytes("NEWTAG")), 0}};
    return plan;
}
const std::vector<std::uint8_t> kSaved = Bytes("NEWTAG|audio audio audio!");

// The state a save killed after its journal and the append leaves.
void LeaveJournal(const std::string& path) {
    Platform::TFileStream file(path, Platform::FileOpenMode::ReadWrite);
    const TSavePlan plan = TagPlan();
    Platform::TSaveJournal journal = Platform::TSaveJournal::Open(path, plan, static_cast<std::int64_t>(kOld.size()));
    ASSERT_TRUE(journal.Written());
    file.SetPosition(static_cast<std::int64_t>(kOld.size()));
    file.WriteBytes(Bytes("!"));
}

TEST(SaveJournalOnWindows, ASaveLeavesNoJournal) {
    wintest::TestFolder folder;
    const std::string path = folder / "song.mp3";
    wintest::WriteBytes(path, kOld);
    EXPECT_EQ(Platform::CarryOutSave(path, [](std::int64_t) { return TagPlan(); }), TSaveFailure::None);
    EXPECT_EQ(wintest::ReadBytes(path), kSaved);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.mp3"});
}

TEST(SaveJournalOnWindows, AJournalLeftBehindIsCarriedOutUnlessItIsHeld) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "left behind");
        wintest::TestFolder folder;
        const std::string path = folder / "song.mp3";
        wintest::WriteBytes(path, kOld);
        LeaveJournal(path);
        {
            const wintest::ForeignHandle holder(held ? Platform::TemporaryPathFor(path) : folder / "none", GENERIC_READ,
                                                FILE_SHARE_READ);
            Platform::RecoverInterruptedSaves(path);
        }
        EXPECT_EQ(wintest::ReadBytes(path), held ? Bytes("OLDTAG|audio audio audio!") : kSaved);
        EXPECT_EQ(folder.Names().size(), held ? 2u : 1u);
    }
}

}  // namespace
