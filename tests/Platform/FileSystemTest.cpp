// The file-system helpers, one body for both systems: this file is built into
// the Linux Platform tests and into the Windows ones (tests/PlatformWindows,
// run under Wine). What differs by system is said once, at the top.
#include <gtest/gtest.h>

#include <string>

#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/RegularFile.h"

#ifdef _WIN32
#include "Platform/Exceptions.h"
#include "Platform/WideText.h"
#include "TestFolder.h"
#undef DeleteFile  // <windows.h>'s name for DeleteFileA; ours is meant here
#else
#include <sys/stat.h>

#include "support/TestSupport.h"
#endif

namespace {

#ifdef _WIN32
using Folder = wintest::TestFolder;
// Both branches define the same names, from Folder to Guarding, so that the shared tests compile
// unchanged; a helper added to one is needed in the other.
void WriteText(const std::string& path, const std::string& text) { wintest::WriteBytes(path, wintest::Bytes(text)); }
std::string ReadText(const std::string& path) {
    const auto bytes = wintest::ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}
// What stands in the way of a save, as the file's attributes, and what a
// reset leaves of it. (The archive attribute is cleared too, but Wine shows
// it on every regular file.)
constexpr std::uint32_t kGuarded = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// None of the three guarding attributes may be left.
constexpr std::uint32_t kReset = 0;
// A failed ASSERT leaves only this function, not the test that called it. It also needs a void
// return type.
void Guard(const std::string& path) { ASSERT_TRUE(SetFileAttributesW(wintest::PathOf(path).c_str(), kGuarded)); }
// The mask drops other attributes, such as the archive one, which would upset the comparison with
// kReset.
std::uint32_t Guarding(const std::string& path) { return wintest::AttributesOf(path) & kGuarded; }
#else
using Folder = test::TempDir;
void WriteText(const std::string& path, const std::string& text) { test::WriteFileText(path, text); }
std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}
// The permission bits: read-only for all, and the owner's write added.
constexpr std::uint32_t kGuarded = 0444, kReset = 0644;
// Adding the owner's write bit, 0200, to 0444 gives the 0644 expected after a reset.
void Guard(const std::string& path) { ASSERT_EQ(chmod(path.c_str(), kGuarded), 0); }
std::uint32_t Guarding(const std::string& path) { return test::PermissionBits(path); }
#endif

// In each row folder and name joined give the path again. The extension starts at the last dot of
// the name and includes it, so ".hidden" is all extension and "b.tar.gz" yields ".gz".
TEST(FileSystem, PathParts) {
    struct Case {
        const char *path, *folder, *name, *ext;
    } cases[] = {
        {"song", "", "song", ""},
        {"/x/.hidden", "/x/", ".hidden", ".hidden"},
        {"a/b.tar.gz", "a/", "b.tar.gz", ".gz"},
#ifdef _WIN32
        // A part ends at a backslash, a slash or a drive.
        {"C:\\music\\a.b\\song.mp3", "C:\\music\\a.b\\", "song.mp3", ".mp3"},
        {"C:/music/song.flac", "C:/music/", "song.flac", ".flac"},
        {"C:song.ogg", "C:", "song.ogg", ".ogg"},
        {"\\\\server\\share\\tags.txt", "\\\\server\\share\\", "tags.txt", ".txt"},
        {"music\\a.b\\song", "music\\a.b\\", "song", ""},
#else
        {"/music/a/song.mp3", "/music/a/", "song.mp3", ".mp3"},
        {"/music.dir/song", "/music.dir/", "song", ""},
        // A backslash is part of a Linux file name.
        {"/m/a\\b.mp3", "/m/", "a\\b.mp3", ".mp3"},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(Platform::ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(Platform::ExtractFileExt(c.path), c.ext) << c.path;
    }
#ifdef _WIN32
    // The dot in the folder must not count: cutting at the last dot of the whole path would give
    // "C:\m.tmp".
    EXPECT_EQ(Platform::ChangeFileExt("C:\\m.d\\song", ".tmp"), "C:\\m.d\\song.tmp");
#else
    EXPECT_EQ(Platform::ChangeFileExt("/m/song.mp3", ".tmp"), "/m/song.tmp");
    // With no extension in the name the new one is appended. Cutting at the last dot of the whole
    // path would give "/m.tmp".
    EXPECT_EQ(Platform::ChangeFileExt("/m.d/song", ".tmp"), "/m.d/song.tmp");
#endif
}

TEST(FileSystem, ExpandFileNameMakesAbsoluteAndResolvesDots) {
#ifdef _WIN32
    EXPECT_EQ(Platform::ExpandFileName("C:\\a\\.\\b\\..\\c.mp3"), "C:\\a\\c.mp3");
    EXPECT_EQ(Platform::ExpandFileName("C:/a/b.mp3"), "C:\\a\\b.mp3");
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::string folder = Platform::Utf8FromWide(current);
    // Windows reports the current folder without a backslash at its end, except for the root of a
    // drive.
    if (folder.back() != '\\') folder += '\\';
    EXPECT_EQ(Platform::ExpandFileName("x.mp3"), folder + "x.mp3");
#else
    EXPECT_EQ(Platform::ExpandFileName("/a/./b/../c"), "/a/c");
    // There is nothing above the root, so the dots are dropped there.
    EXPECT_EQ(Platform::ExpandFileName("/.."), "/");
    // The current folder is not known here, so only the leading slash and the name are checked.
    const std::string rel = Platform::ExpandFileName("x.mp3");
    EXPECT_EQ(rel.front(), '/');
    EXPECT_EQ(Platform::ExtractFileName(rel), "x.mp3");
#endif
}

TEST(FileSystem, ProgramFolderHoldsTheRunningProgram) {
    const std::string program = Platform::ProgramFilePath();
    // Both sides end in a separator, since ExtractFilePath keeps it.
    EXPECT_EQ(Platform::ExtractFilePath(program), Platform::ProgramFolder());
    EXPECT_TRUE(Platform::FileExists(program));
#ifdef _WIN32
    EXPECT_EQ(Platform::ExtractFileName(program), "PlatformWindowsTests.exe");
#else
    // The name is that of the test executable, so renaming the build target breaks this line.
    EXPECT_EQ(Platform::ExtractFileName(program), "PlatformTests");
#endif
}

// FileExists is true for what exists and is no folder, and IsRegularFile is narrower: /dev/null
// passes the first and fails the second. An empty path is nothing at all.
TEST(FileSystem, ExistenceTellsFilesFromFolders) {
    Folder folder;
    const std::string file = folder / "a.mp3";
    WriteText(file, "x");
    struct Case {
        std::string path;
        bool exists, directory, regular;
    } cases[] = {
        {file, true, false, true},
        {folder.Path(), false, true, false},
        {folder / "missing", false, false, false},
        {"", false, false, false},
#ifndef _WIN32
        {"/dev/null", true, false, false},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::FileExists(c.path), c.exists) << c.path;
        EXPECT_EQ(Platform::DirectoryExists(c.path), c.directory) << c.path;
        EXPECT_EQ(Platform::IsRegularFile(c.path), c.regular) << c.path;
    }
#ifdef _WIN32
    // NUL is the Windows null device.
    EXPECT_FALSE(Platform::IsRegularFile("NUL"));
    // A file that another program holds without sharing is still a file.
    wintest::ForeignHandle held(file, GENERIC_READ | GENERIC_WRITE, 0);
    // With a share mode of 0 another open for reading or writing fails, so the answer must not
    // depend on getting such access to the file.
    ASSERT_TRUE(held.IsOpen());
    EXPECT_TRUE(Platform::IsRegularFile(file));
#endif
}

TEST(FileSystem, ResetAttributesClearsWhatStandsInTheWayOfWriting) {
    Folder folder;
    const std::string file = folder / "a.flac";
    WriteText(file, "x");
    Guard(file);
    EXPECT_TRUE(Platform::ResetFileAttributes(file));
    // The bits are compared as well as the open tried, because root on Linux may write to a 0444
    // file and the open alone would then prove nothing.
    EXPECT_EQ(Guarding(file), kReset);
    EXPECT_NO_THROW(Platform::TFileStream(file, Platform::FileOpenMode::ReadWrite));
    // A missing file is reported by the result, not by an exception.
    EXPECT_FALSE(Platform::ResetFileAttributes(folder / "missing"));
}

// The reset of a save is set back when the save does not keep it.
TEST(FileSystem, ResetForASaveIsSetBackUnlessKept) {
    Folder folder;
    const std::string file = folder / "a.flac";
    WriteText(file, "x");
    // One file serves both passes; Guard at the top of each brings it back to the guarded state,
    // whatever the pass before left.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "set back");
        Guard(file);
        {
            // The setting back happens when this object is destroyed, so the inner block has to
            // end before the last check. Keep calls it off.
            Platform::TAttributesResetForSave reset(file);
            ASSERT_TRUE(reset.Done());
            EXPECT_EQ(Guarding(file), kReset);
            if (kept) reset.Keep();
        }
        EXPECT_EQ(Guarding(file), kept ? kReset : kGuarded);
    }
    // With no file to reset Done is false, and the destructor has to cope with that too.
    Platform::TAttributesResetForSave missing(folder / "missing");
    EXPECT_FALSE(missing.Done());
}

TEST(FileSystem, RenameOverAFileAndDelete) {
    Folder folder;
    WriteText(folder / "a", "new");
    WriteText(folder / "b", "old");
    // The target exists already and must be replaced on both systems, though a plain MoveFile on
    // Windows refuses that.
    EXPECT_TRUE(Platform::RenameFile(folder / "a", folder / "b"));
    EXPECT_EQ(ReadText(folder / "b"), "new");
    EXPECT_FALSE(Platform::FileExists(folder / "a"));
    EXPECT_TRUE(Platform::DeleteFile(folder / "b"));
    // The file is gone by now, so a second delete reports false.
    EXPECT_FALSE(Platform::DeleteFile(folder / "b"));
    EXPECT_FALSE(Platform::FileExists(folder / "b"));
}

#ifdef _WIN32
TEST(SystemErrorText, IsTheSystemsTextOnOneLineWithoutItsPeriod) {
    for (const DWORD code : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_SHARING_VIOLATION)}) {
        const std::string text = Platform::SystemErrorText(static_cast<int>(code));
        wchar_t* raw = nullptr;
        // With ALLOCATE_BUFFER the call stores a pointer to its own buffer in raw, hence the cast.
        // That buffer is released with LocalFree once the text has been converted.
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
        ASSERT_NE(raw, nullptr) << code;
        const std::string system = Platform::Utf8FromWide(raw);
        LocalFree(raw);
        ASSERT_FALSE(text.empty()) << code;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix: the text may lose the end of the system's message but change nothing before it.
        EXPECT_EQ(system.rfind(text, 0), 0u) << "\"" << text << "\" does not begin \"" << system << "\"";
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_NE(text.back(), ' ') << text;
    }
    // 0x2FFFFFFF is 805306367 in decimal. The system has no message for it, so the number itself
    // is shown.
    EXPECT_EQ(Platform::SystemErrorText(0x2FFFFFFF), "Unknown error 805306367");
}
#endif

}  // namespace
