// Loading a DLL on Windows: only by a path with a folder, never by a bare name
// that the DLL search order would resolve; the path may hold any character.
#include <gtest/gtest.h>
#include <windows.h>

#include "Platform/SharedLibrary.h"
#include "Platform/WideText.h"
#include "WindowsTestSupport.h"

namespace {

using Platform::TSharedLibrary;

std::string SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return Platform::Utf8FromWide(std::wstring(folder, length));
}

TEST(SharedLibrary, ABareNameIsRefusedEvenWhereTheSearchWouldFindIt) {
    wintest::TScratchFolder scratch(L"library");
    std::filesystem::copy_file(wintest::TestProgramFolder() / L"FakeMediaInfo.dll", scratch / L"MediaInfo.dll");
    const wintest::TCurrentFolder current(scratch.Path());
    ASSERT_NE(LoadLibraryW(L"kernel32.dll"), nullptr);  // the search finds it in the system folder
    EXPECT_EQ(TSharedLibrary::Load("kernel32.dll"), nullptr);
    EXPECT_EQ(TSharedLibrary::Load("MediaInfo.dll"), nullptr);  // nor in the current folder
    // A relative path with a folder names the file in the current folder.
    EXPECT_NE(TSharedLibrary::Load(".\\MediaInfo.dll"), nullptr);
}

TEST(SharedLibrary, AFullPathLoadsThatFileAndItsExportsAreFoundByName) {
    const auto kernel = TSharedLibrary::Load(SystemFolder() + "\\kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->Symbol("GetCurrentProcessId"),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentProcessId")));
    EXPECT_EQ(kernel->Symbol("NoSuchExport"), nullptr);
    EXPECT_EQ(TSharedLibrary::Load(SystemFolder() + "\\no-such-library.dll"), nullptr);
}

TEST(SharedLibrary, AFolderNamedOutsideAsciiAndTheBasicPlaneIsReached) {
    wintest::TScratchFolder scratch(L"library \u00E9\u20AC\u0439 \U0001F3B5");
    const auto path = scratch / L"\u00C6 \U0001F3B5.dll";
    std::filesystem::copy_file(wintest::TestProgramFolder() / L"FakeMediaInfo.dll", path);
    const auto library = TSharedLibrary::Load(wintest::Utf8(path));
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library->Symbol("MediaInfo_New"), nullptr);
}

}  // namespace
