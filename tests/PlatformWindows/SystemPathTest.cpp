// The paths that Platform hands to the system's file calls: a full path of
// kLongPathFrom characters or more in its long form, which MAX_PATH does
// not limit, after the Win32 rules that the long form would skip (current
// folder, "/", "." and "..", trailing dots and spaces); anything shorter,
// device paths and paths already in a long form as they are. Then files
// beyond MAX_PATH are made, found, moved and removed through Platform.
#include "Platform/FileSystem.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "Platform/FileStream.h"
#include "Platform/RegularFile.h"
#include "Platform/WideText.h"
#include "Platform/Windows/SystemPath.h"
#include "TestFolder.h"

#undef DeleteFile  // <windows.h>'s name for DeleteFileA; ours is meant here

namespace {

using Platform::WideFromUtf8;
using Platform::WideSystemPath;

// Folder names that make a path long: three of 100 characters.
const std::string kLong = std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(100, 'c');

std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::wstring CurrentFolder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

TEST(SystemPath, LongPathsTakeTheirLongFormAndOthersStayAsTheyAre) {
    const std::wstring current = CurrentFolder();
    ASSERT_GE(current.size(), 3u);
    ASSERT_EQ(current[1], L':') << "the tests run from a drive";
    const std::wstring drive = current.substr(0, 2);
    const std::wstring wide_long = WideFromUtf8(kLong);
    // A name that makes a drive path of exactly the given length.
    const auto drive_path_of = [](std::size_t length) { return "C:\\" + std::string(length - 3, 'n'); };
    const struct {
        const char* name;
        std::string path;
        std::wstring system;
    } cases[] = {
        {"short drive path", "C:\\Music\\a.flac", L"C:\\Music\\a.flac"},
        {"short relative path", "a.flac", L"a.flac"},
        {"short, forward slashes", "C:/Music/a.flac", L"C:/Music/a.flac"},
        {"one below the limit", drive_path_of(Platform::kLongPathFrom - 1),
         WideFromUtf8(drive_path_of(Platform::kLongPathFrom - 1))},
        {"at the limit", drive_path_of(Platform::kLongPathFrom),
         L"\\\\?\\" + WideFromUtf8(drive_path_of(Platform::kLongPathFrom))},
        {"long drive path", "C:\\" + kLong + "\\x.flac", L"\\\\?\\C:\\" + wide_long + L"\\x.flac"},
        {"long, forward slashes", Slashed("C:\\" + kLong + "\\x.flac"), L"\\\\?\\C:\\" + wide_long + L"\\x.flac"},
        {"long, . and ..", "C:\\" + kLong + "\\.\\sub\\..\\x.flac", L"\\\\?\\C:\\" + wide_long + L"\\x.flac"},
        {"long, doubled separators", "C:\\" + kLong + "\\\\x.flac", L"\\\\?\\C:\\" + wide_long + L"\\x.flac"},
        {"long, trailing dot and space", "C:\\" + kLong + "\\x.flac. ", L"\\\\?\\C:\\" + wide_long + L"\\x.flac"},
        {"long, beyond ASCII", "C:\\" + kLong + "\\\xC3\xA9 \xF0\x9F\x8E\xB5.flac",
         L"\\\\?\\C:\\" + wide_long + L"\\\u00E9 \U0001F3B5.flac"},
        {"long UNC path", "\\\\server\\share\\" + kLong + "\\x.flac",
         L"\\\\?\\UNC\\server\\share\\" + wide_long + L"\\x.flac"},
        {"long UNC, forward slashes", Slashed("\\\\server\\share\\" + kLong + "\\x.flac"),
         L"\\\\?\\UNC\\server\\share\\" + wide_long + L"\\x.flac"},
        {"long relative path", "sub\\" + kLong + "\\x.flac",
         L"\\\\?\\" + current + L"\\sub\\" + wide_long + L"\\x.flac"},
        {"long, rooted on the current drive", "\\" + kLong + "\\x.flac",
         L"\\\\?\\" + drive + L"\\" + wide_long + L"\\x.flac"},
        {"already long form", "\\\\?\\C:\\" + kLong + "\\.\\x.flac", L"\\\\?\\C:\\" + wide_long + L"\\.\\x.flac"},
        {"already long form, short", "\\\\?\\C:\\a.flac", L"\\\\?\\C:\\a.flac"},
        {"already long UNC form", "\\\\?\\UNC\\server\\share\\" + kLong, L"\\\\?\\UNC\\server\\share\\" + wide_long},
        {"NT form", "\\??\\C:\\" + kLong, L"\\??\\C:\\" + wide_long},
        {"device path", "\\\\.\\COM1", L"\\\\.\\COM1"},
        {"long device path", "\\\\.\\pipe\\" + kLong, L"\\\\.\\pipe\\" + wide_long},
        {"device name", "NUL", L"NUL"},
        {"empty", "", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WideSystemPath(c.path), c.system);
    }
}

TEST(SystemPath, TheLongFormOfAFullPath) {
    const struct {
        std::wstring full;
        std::wstring long_form;
    } cases[] = {
        {L"C:\\a", L"\\\\?\\C:\\a"},
        {L"z:\\a", L"\\\\?\\z:\\a"},
        {L"\\\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
        {L"\\\\.\\COM1", L"\\\\.\\COM1"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::LongPathForm(c.full), c.long_form) << Platform::Utf8FromWide(c.full);
}

// Wine does not hold paths to MAX_PATH, so this shows that the long forms
// reach the files, not that the short ones would not.
TEST(SystemPath, FilesBeyondMaxPathAreMadeFoundMovedAndRemoved) {
    wintest::TestFolder folder;
    const std::string deep = folder.Path() + "\\" + kLong;
    // The folders go again at the end (the C++ library's walk of the test
    // folder does not reach beyond MAX_PATH).
    struct TFolders {
        std::vector<std::string> made;
        ~TFolders() {
            for (auto at = made.rbegin(); at != made.rend(); ++at) RemoveDirectoryW(WideSystemPath(*at).c_str());
        }
    } folders;
    std::string made = folder.Path();
    for (const char letter : {'a', 'b', 'c'}) {
        made += "\\" + std::string(100, letter);
        ASSERT_TRUE(CreateDirectoryW(WideSystemPath(made).c_str(), nullptr)) << GetLastError();
        folders.made.push_back(made);
    }
    ASSERT_EQ(made, deep);
    const std::string file = deep + "\\x.flac";
    ASSERT_GT(file.size(), 300u);
    {
        Platform::TFileStream created(file, Platform::FileOpenMode::Create);
        created.WriteBytes(std::vector<std::uint8_t>{1, 2, 3});
    }
    EXPECT_TRUE(Platform::FileExists(file));
    EXPECT_TRUE(Platform::DirectoryExists(deep));
    EXPECT_TRUE(Platform::IsRegularFile(file));
    EXPECT_EQ(Platform::TFileStream(file, Platform::FileOpenMode::Read).Size(), 3);
    EXPECT_TRUE(Platform::ResetFileAttributes(file));
    EXPECT_TRUE(Platform::RenameFile(file, deep + "\\y.flac"));
    EXPECT_FALSE(Platform::FileExists(file));
    EXPECT_TRUE(Platform::DeleteFile(deep + "\\y.flac"));
    EXPECT_FALSE(Platform::FileExists(deep + "\\y.flac"));
}

}  // namespace
