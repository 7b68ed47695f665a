/*
 * Checks on real files and open handles how a save's temporary files are named, cleared away and
 * moved over the target. The tests each work in their own TestFolder and compare its full sorted
 * name list, so a stray or missing file fails just as wrong content does. ForeignHandle plays the
 * other program: its share mode decides what Windows still lets the code under test do with the
 * held file.
 */
#include "Platform/TemporaryFiles.h"

#include <gtest/gtest.h>

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/ReplacementFile.h"
#include "TestFolder.h"

namespace {

using wintest::Bytes;

TEST(LeftoverTemporaryFiles, OnlyOursThatNobodyHoldsAreRemoved) {
    wintest::TestFolder folder;
    const std::string target = folder / "song.mp3";
    wintest::WriteBytes(target, Bytes("audio"));
    // Two forms count as left over from song.mp3: the plain suffix, and the suffix with a dash and
    // six characters. Among the kept names, "12345" is one character short and other.mp3 belongs
    // to another target.
    const std::vector<std::string> removed = {"song.mp3.inkstamp.tmp", "song.mp3.inkstamp-a1B2c3.tmp"};
    // Files of the user's under other names, a folder of our form and a file
    // of our form that a running save holds.
    const std::vector<std::string> kept_files = {"song.mp3.tmp",
                                                 "song.mp3~",
                                                 "song.tmp",
                                                 "song.mp3.inkstamp-12345.tmp",
                                                 "other.mp3.inkstamp.tmp",
                                                 "song.mp3.inkstamp-HELD00.tmp"};
    for (const auto& name : removed) wintest::WriteBytes(folder / name, Bytes("left over"));
    for (const auto& name : kept_files) wintest::WriteBytes(folder / name, Bytes("keep"));
    std::filesystem::create_directory(wintest::PathOf(folder / "song.mp3.inkstamp-DIR000.tmp"));
    // The file inside shows that a folder with a matching name is neither removed nor emptied.
    wintest::WriteBytes(folder / "song.mp3.inkstamp-DIR000.tmp\\inside", Bytes("keep"));
    // A running save holds its file with no sharing; anyone else holding it,
    // even sharing everything, keeps it too.
    wintest::ForeignHandle running_save(folder / "song.mp3.inkstamp-HELD00.tmp", GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(running_save.IsOpen());

    Platform::RemoveLeftoverTemporaryFiles(target);

    std::vector<std::string> expected = kept_files;
    expected.push_back("song.mp3");
    expected.push_back("song.mp3.inkstamp-DIR000.tmp");
    // Names() returns a sorted list, so the expected names need the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.Names(), expected);
    EXPECT_EQ(wintest::ReadBytes(folder / "song.mp3.inkstamp-DIR000.tmp\\inside"), Bytes("keep"));
}

TEST(LeftoverTemporaryFiles, FirstNameHeldGivesAUniqueNameAndLeavesTheHolderAlone) {
    wintest::TestFolder folder;
    const std::string target = folder / "song.mp3";
    wintest::WriteBytes(target, Bytes("audio"));
    const std::string first = Platform::TemporaryPathFor(target);
    wintest::WriteBytes(first, Bytes("held"));
    // Sharing includes deletion, so Windows itself would let the file be deleted here; that it
    // stays is the doing of the code under test.
    wintest::ForeignHandle held(first, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(held.IsOpen());
    {
        Platform::TReplacementFile replacement(target);
        EXPECT_NE(replacement.TempPath(), first);
        EXPECT_TRUE(Platform::IsTemporaryNameFor("song.mp3", Platform::ExtractFileName(replacement.TempPath())))
            << replacement.TempPath();
        // While it is written, nobody else opens it, and a save that looks
        // for leftovers leaves it.
        EXPECT_FALSE(wintest::ForeignHandle(replacement.TempPath(), GENERIC_READ, FILE_SHARE_READ).IsOpen());
        Platform::RemoveLeftoverTemporaryFiles(target);
        EXPECT_NE(wintest::AttributesOf(replacement.TempPath()), INVALID_FILE_ATTRIBUTES);
    }  // destroyed without a commit: its file goes
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"song.mp3", "song.mp3.inkstamp.tmp"}));
    EXPECT_EQ(wintest::ReadBytes(first), Bytes("held"));
}

TEST(ReplacementFile, CommitMakesANewFileOrReplacesAnOldOne) {
    wintest::TestFolder folder;
    // The order matters: the first pass needs a folder without cover.jpg and leaves one behind,
    // which the second overwrites with "old cover" so that a real replacement can be told from the
    // earlier result.
    for (const bool existed : {false, true}) {
        const std::string target = folder / "cover.jpg";
        if (existed) wintest::WriteBytes(target, Bytes("old cover"));
        {
            Platform::TReplacementFile replacement(target);
            replacement.Stream().WriteBytes(Bytes("new cover"));
            // The object is destroyed before the checks, so they also show that destruction after
            // a commit leaves the new file in place.
            replacement.Commit();
        }
        EXPECT_EQ(wintest::ReadBytes(target), Bytes("new cover")) << existed;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"cover.jpg"}) << existed;
    }
}

TEST(ReplacementFile, TargetOpenedBeforeTheMoveIsInUseAndStays) {
    // Another program opens the old file in the moment between our close
    // and the move.
    wintest::TestFolder folder;
    const std::string target = folder / "song.mp3";
    wintest::WriteBytes(target, Bytes("old"));
    {
        Platform::TReplacementFile replacement(target);
        replacement.Stream().WriteBytes(Bytes("new"));
        // Without FILE_SHARE_DELETE in the share mode, Windows refuses to replace the file while
        // this handle is open. The reader is declared after the replacement, so it closes first,
        // and the temporary file is gone by the time the names are compared.
        wintest::ForeignHandle reader(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_THROW(replacement.Commit(), Platform::EFileInUse);
    }
    EXPECT_EQ(wintest::ReadBytes(target), Bytes("old"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.mp3"});
}

}  // namespace
