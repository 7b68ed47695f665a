/*
 * Checks that new content written beside a file takes its place only on Commit. Each test fills
 * the stream of a replacement, commits or abandons it, and lets it be destroyed before looking at
 * the folder, since the clean-up belongs to the destructor. The later tests put symbolic links in
 * the way, once under the temporary name and once as the target.
 */
#include "Platform/ReplacementFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/FileSystem.h"
#include "Platform/TemporaryFiles.h"
#include "support/TestSupport.h"

TEST(ReplacementFile, CommitReplacesTargetAndKeepsPermissionBits) {
    test::TempDir dir;
    const std::string target = dir / "song.mp3";
    test::WriteFileText(target, "old");
    // 0640 differs from the usual 0644, so bits that were carried over can be told from those of a
    // new file.
    chmod(target.c_str(), 0640);
    {
        Platform::TReplacementFile r(target);
        r.Stream().WriteBuffer("new content", 11);
        r.Commit();
    }
    EXPECT_EQ(test::ReadFileBytes(target),
              (std::vector<std::uint8_t>{'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
    EXPECT_EQ(test::PermissionBits(target), 0640u);
    EXPECT_FALSE(Platform::FileExists(Platform::TemporaryPathFor(target)));
}

TEST(ReplacementFile, NewFileGetsTheUsualCreationPermissions) {
    test::TempDir dir;
    // The mask belongs to the whole process, so it is fixed for the test and put back afterwards.
    // 0666 without 022 gives the 0644 expected below.
    const mode_t old_mask = umask(022);
    {
        Platform::TReplacementFile r(dir / "cover.jpg");
        r.Stream().WriteBuffer("x", 1);
        r.Commit();
    }
    umask(old_mask);
    EXPECT_EQ(test::PermissionBits(dir / "cover.jpg"), 0644u);
}

TEST(ReplacementFile, AbandonedReplacementLeavesTargetAndRemovesTemp) {
    test::TempDir dir;
    const std::string target = dir / "song.mp3";
    test::WriteFileText(target, "old");
    try {
        Platform::TReplacementFile r(target);
        r.Stream().WriteBuffer("partial", 7);
        // Unwinding destroys the replacement without a Commit, as a failing save would.
        throw std::runtime_error("failure half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(test::ReadFileBytes(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(Platform::FileExists(Platform::TemporaryPathFor(target)));
}

TEST(ReplacementFile, ALinkUnderTheTemporaryNameIsNeitherFollowedNorRemoved) {
    test::TempDir dir;
    const std::string target = dir / "song.mp3";
    test::WriteFileText(target, "old");
    test::WriteFileText(dir / "victim", "keep me");
    // Opening the temporary name for writing would follow this link and overwrite the victim, so
    // the replacement has to use another file.
    ASSERT_EQ(symlink((dir / "victim").c_str(), Platform::TemporaryPathFor(target).c_str()), 0);
    {
        Platform::TReplacementFile r(target);
        r.Stream().WriteBuffer("new", 3);
        r.Commit();
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "victim"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(test::ReadFileBytes(target), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    struct stat st {};
    // lstat looks at the link itself, where stat would look at the victim.
    ASSERT_EQ(lstat(Platform::TemporaryPathFor(target).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(ReplacementFile, ThroughALinkTheFileItPointsToIsReplaced) {
    test::TempDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    const std::string real = dir / "real/song.mp3", link = dir / "song.mp3";
    test::WriteFileText(real, "old");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    {
        Platform::TReplacementFile r(link);
        // The temporary name is derived from the resolved file, not from the link.
        EXPECT_EQ(r.TempPath(), Platform::TemporaryPathFor(real));
        r.Stream().WriteBuffer("new", 3);
        r.Commit();
    }
    struct stat st {};
    // A rename onto the link's own name would have left a regular file here and the old content in
    // the real one.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::ReadFileBytes(real), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_FALSE(Platform::FileExists(Platform::TemporaryPathFor(real)));
}
