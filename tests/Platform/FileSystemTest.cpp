#include "Platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TestSupport.h"

TEST(FileSystem, PathParts) {
    struct Case {
        const char *path, *folder, *name, *ext;
    } cases[] = {
        {"/music/a/song.mp3", "/music/a/", "song.mp3", ".mp3"},
        {"song", "", "song", ""},
        {"/music.dir/song", "/music.dir/", "song", ""},
        {"a/b.tar.gz", "a/", "b.tar.gz", ".gz"},
        {"/x/.hidden", "/x/", ".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(Platform::ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(Platform::ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(Platform::ChangeFileExt("/m/song.mp3", ".tmp"), "/m/song.tmp");
    EXPECT_EQ(Platform::ChangeFileExt("/m.d/song", ".tmp"), "/m.d/song.tmp");
}

TEST(FileSystem, ExpandFileNameResolvesDots) {
    EXPECT_EQ(Platform::ExpandFileName("/a/./b/../c"), "/a/c");
    EXPECT_EQ(Platform::ExpandFileName("/.."), "/");
    const std::string rel = Platform::ExpandFileName("x.mp3");
    EXPECT_EQ(rel.front(), '/');
    EXPECT_EQ(Platform::ExtractFileName(rel), "x.mp3");
}

TEST(FileSystem, ExistenceTellsFilesFromFolders) {
    test::TempDir dir;
    test::WriteFileText(dir / "f", "x");
    EXPECT_TRUE(Platform::FileExists(dir / "f"));
    EXPECT_FALSE(Platform::FileExists(dir.Path()));
    EXPECT_FALSE(Platform::FileExists(dir / "missing"));
    EXPECT_FALSE(Platform::FileExists(""));
    EXPECT_TRUE(Platform::DirectoryExists(dir.Path()));
    EXPECT_FALSE(Platform::DirectoryExists(dir / "f"));
}

TEST(FileSystem, ResetAttributesGivesOwnerWrite) {
    test::TempDir dir;
    test::WriteFileText(dir / "ro", "x");
    chmod((dir / "ro").c_str(), 0444);
    EXPECT_TRUE(Platform::ResetFileAttributes(dir / "ro"));
    struct stat st {};
    stat((dir / "ro").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(Platform::ResetFileAttributes(dir / "missing"));
}

// The reset of a save is set back when the save does not keep it.
TEST(FileSystem, ResetForASaveIsSetBackUnlessKept) {
    test::TempDir dir;
    const std::string file = dir / "ro";
    test::WriteFileText(file, "x");
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "set back");
        chmod(file.c_str(), 0444);
        {
            Platform::TAttributesResetForSave reset(file);
            ASSERT_TRUE(reset.Done());
            EXPECT_EQ(test::PermissionBits(file), 0644u);
            if (kept) reset.Keep();
        }
        EXPECT_EQ(test::PermissionBits(file), kept ? 0644u : 0444u);
    }
    Platform::TAttributesResetForSave missing(dir / "missing");
    EXPECT_FALSE(missing.Done());
}
