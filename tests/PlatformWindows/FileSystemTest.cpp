/*
 * Checks path splitting, file queries, attribute changes, renaming, deletion and system error
 * texts against a real Windows system. Paths are passed as narrow strings, while the tests call
 * the wide Windows functions themselves to set up a state or to get the value to compare with.
 * Each test that changes files works in a folder of its own, so none relies on what another left
 * behind.
 */
#include "Platform/FileSystem.h"

#include <gtest/gtest.h>

#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/RegularFile.h"
#include "TestFolder.h"

#undef DeleteFile  // <windows.h>'s name for DeleteFileA; ours is meant here

namespace {

// The folder part keeps its closing separator and the extension its dot, so folder and name joined
// give the path back. A dot counts only within the name: music\a.b\song has no extension.
TEST(WindowsPaths, PartsEndAtBackslashSlashOrDrive) {
    struct Case {
        const char *path, *folder, *name, *ext;
    } cases[] = {
        {"C:\\music\\a.b\\song.mp3", "C:\\music\\a.b\\", "song.mp3", ".mp3"},
        {"C:/music/song.flac", "C:/music/", "song.flac", ".flac"},
        {"C:song.ogg", "C:", "song.ogg", ".ogg"},
        {"\\\\server\\share\\tags.txt", "\\\\server\\share\\", "tags.txt", ".txt"},
        {"music\\a.b\\song", "music\\a.b\\", "song", ""},
        {"song", "", "song", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(Platform::ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(Platform::ExtractFileExt(c.path), c.ext) << c.path;
    }
    // The dot in m.d belongs to the folder, so the new extension is appended to song and nothing
    // is cut off.
    EXPECT_EQ(Platform::ChangeFileExt("C:\\m.d\\song", ".tmp"), "C:\\m.d\\song.tmp");
}

TEST(WindowsPaths, ExpandFileNameMakesAbsoluteAndResolvesDots) {
    EXPECT_EQ(Platform::ExpandFileName("C:\\a\\.\\b\\..\\c.mp3"), "C:\\a\\c.mp3");
    EXPECT_EQ(Platform::ExpandFileName("C:/a/b.mp3"), "C:\\a\\b.mp3");
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::string folder = Platform::Utf8FromWide(current);
    // The current directory ends in a backslash only when it is a drive's root, such as C:\.
    // Adding one regardless would make the expected path C:\\x.mp3 there.
    if (folder.back() != '\\') folder += '\\';
    EXPECT_EQ(Platform::ExpandFileName("x.mp3"), folder + "x.mp3");
}

TEST(WindowsPaths, ProgramFolderHoldsTheRunningProgram) {
    const std::string program = Platform::ProgramFilePath();
    // This is the name of the test executable itself; renaming that program means changing it here
    // and in the check below.
    EXPECT_EQ(Platform::ExtractFileName(program), "PlatformWindowsTests.exe");
    EXPECT_EQ(Platform::ProgramFolder().back(), '\\');
    EXPECT_TRUE(Platform::FileExists(Platform::ProgramFolder() + "PlatformWindowsTests.exe"));
}

TEST(WindowsFiles, ExistenceAndRegularFiles) {
    wintest::TestFolder folder;
    const std::string file = folder / "a.mp3";
    wintest::WriteBytes(file, wintest::Bytes("x"));
    struct Case {
        std::string path;
        bool exists, directory, regular;
    } cases[] = {
        {file, true, false, true},
        {folder.Path(), false, true, false},
        {folder / "missing", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::FileExists(c.path), c.exists) << c.path;
        EXPECT_EQ(Platform::DirectoryExists(c.path), c.directory) << c.path;
        EXPECT_EQ(Platform::IsRegularFile(c.path), c.regular) << c.path;
    }
    EXPECT_FALSE(Platform::IsRegularFile("NUL"));
    // A file that another program holds without sharing is still a file.
    wintest::ForeignHandle held(file, GENERIC_READ | GENERIC_WRITE, 0);
    // Without this the next check could pass merely because nothing held the file.
    ASSERT_TRUE(held.IsOpen());
    EXPECT_TRUE(Platform::IsRegularFile(file));
}

TEST(WindowsFiles, ResetAttributesClearsReadOnlyAndTheRest) {
    wintest::TestFolder folder;
    const std::string file = folder / "a.flac";
    wintest::WriteBytes(file, wintest::Bytes("x"));
    ASSERT_TRUE(SetFileAttributesW(wintest::PathOf(file).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(Platform::ResetFileAttributes(file));
    EXPECT_EQ(wintest::AttributesOf(file) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    // Windows refuses to open a read-only file for writing, so this open shows that the reset has
    // a practical effect. The stream is a temporary and is closed again at the end of the
    // statement.
    EXPECT_NO_THROW(Platform::TFileStream(file, Platform::FileOpenMode::ReadWrite));
    EXPECT_FALSE(Platform::ResetFileAttributes(folder / "missing"));
}

TEST(WindowsFiles, ResetForASaveIsSetBackUnlessKept) {
    wintest::TestFolder folder;
    const std::string file = folder / "a.flac";
    wintest::WriteBytes(file, wintest::Bytes("x"));
    // Used both as the state to set and as the mask for the checks, so other attributes the file
    // may have do not matter.
    constexpr DWORD kBefore = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    for (const bool kept : {false, true}) {
        ASSERT_TRUE(SetFileAttributesW(wintest::PathOf(file).c_str(), kBefore));
        {
            // The attributes are cleared for as long as this object lives. Its destructor sets
            // them back unless Keep was called, which is why the check of the final state stands
            // behind the closing brace.
            Platform::TAttributesResetForSave reset(file);
            ASSERT_TRUE(reset.Done());
            EXPECT_EQ(wintest::AttributesOf(file) & kBefore, 0u);
            if (kept) reset.Keep();
        }
        EXPECT_EQ(wintest::AttributesOf(file) & kBefore, kept ? 0u : kBefore);
    }
}

TEST(WindowsFiles, RenameAndDeleteFile) {
    wintest::TestFolder folder;
    wintest::WriteBytes(folder / "a", wintest::Bytes("new"));
    wintest::WriteBytes(folder / "b", wintest::Bytes("old"));
    // The target already exists and is replaced: b then holds the bytes of a, and the name a is
    // gone.
    EXPECT_TRUE(Platform::RenameFile(folder / "a", folder / "b"));
    EXPECT_EQ(wintest::ReadBytes(folder / "b"), wintest::Bytes("new"));
    EXPECT_TRUE(Platform::DeleteFile(folder / "b"));
    // Deleting a file that is no longer there is reported by the return value.
    EXPECT_FALSE(Platform::DeleteFile(folder / "b"));
    EXPECT_TRUE(folder.Names().empty());
}

TEST(SystemErrorText, IsTheSystemsTextOnOneLineWithoutItsPeriod) {
    for (const DWORD code : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_SHARING_VIOLATION)}) {
        const std::string text = Platform::SystemErrorText(static_cast<int>(code));
        wchar_t* raw = nullptr;
        // The wording depends on the system's language, so the expected text is asked of Windows
        // instead of being written out. With ALLOCATE_BUFFER the function stores the address of a
        // buffer of its own in raw, hence the cast of a pointer to the pointer.
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
        ASSERT_NE(raw, nullptr) << code;
        const std::string system = Platform::Utf8FromWide(raw);
        // The text has been copied by now. Freeing comes before the next ASSERT, which would leave
        // the test early and leak the buffer.
        LocalFree(raw);
        ASSERT_FALSE(text.empty()) << code;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that text is a prefix of the system's message.
        EXPECT_EQ(system.rfind(text, 0), 0u) << "\"" << text << "\" does not begin \"" << system << "\"";
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_NE(text.back(), ' ') << text;
    }
    // A code for which the system has no message gets a fixed text with the number in decimal:
    // 0x2FFFFFFF is 805306367.
    EXPECT_EQ(Platform::SystemErrorText(0x2FFFFFFF), "Unknown error 805306367");
}

}  // namespace
