// What a replace keeps of the old file, and how a move that loses a race
// with another program is reported. Wine keeps attributes and times; it
// keeps access lists only where it can store them with the file, and it has
// no named streams: those cases say so and stop where Wine cannot show them.
#include "Platform/ReplacementFile.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "Platform/Exceptions.h"
#include "Platform/TemporaryFiles.h"
#include "TestFolder.h"

namespace {

using wintest::Bytes;

void Replace(const std::string& target, const std::string& text) {
    Platform::TReplacementFile replacement(target);
    replacement.Stream().WriteBytes(Bytes(text));
    replacement.Commit();
}

// The access list of a file as SDDL text; empty when it cannot be read.
std::wstring AccessListOf(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(Platform::WideFromUtf8(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    wchar_t* text = nullptr;
    std::wstring sddl;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        sddl = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sddl;
}

bool SetAccessList(const std::string& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring wide = Platform::WideFromUtf8(path);
    const DWORD error = SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return error == ERROR_SUCCESS;
}

FILETIME CreationTimeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(Platform::WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data);
    return data.ftCreationTime;
}

TEST(ReplacementFile, TheNewFileKeepsTheOldOnesAttributesCreationTimeAndAccessList) {
    wintest::TestFolder folder;
    const std::string target = folder / "song.mp3";
    wintest::WriteBytes(target, Bytes("old"));
    ASSERT_TRUE(SetFileAttributesW(wintest::PathOf(target).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    {
        // 1 January 2001, long before the test runs.
        HANDLE handle = CreateFileW(wintest::PathOf(target).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        const FILETIME created{0xC89DC000u, 0x01C07385u};
        ASSERT_TRUE(SetFileTime(handle, &created, nullptr, nullptr));
        CloseHandle(handle);
    }
    const FILETIME created = CreationTimeOf(target);
    const bool creation_time_kept_here = created.dwHighDateTime == 0x01C07385u && created.dwLowDateTime == 0xC89DC000u;
    // Everyone may do anything, and the list is protected from inheriting
    // the folder's.
    const bool access_list_kept_here =
        SetAccessList(target, L"D:P(A;;FA;;;WD)(A;;FR;;;BU)") && AccessListOf(target).find(L"D:P") == 0;
    const std::wstring access_list = AccessListOf(target);

    Replace(target, "new");
    EXPECT_EQ(wintest::ReadBytes(target), Bytes("new"));
    EXPECT_EQ(wintest::AttributesOf(target) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.mp3"});
    if (creation_time_kept_here) {
        const FILETIME now_created = CreationTimeOf(target);
        EXPECT_EQ(now_created.dwLowDateTime, created.dwLowDateTime);
        EXPECT_EQ(now_created.dwHighDateTime, created.dwHighDateTime);
    }
    if (access_list_kept_here) {
        EXPECT_EQ(AccessListOf(target), access_list);
    }
    if (!creation_time_kept_here || !access_list_kept_here)
        GTEST_SKIP() << "Wine keeps no " << (creation_time_kept_here ? "" : "creation time ")
                     << (creation_time_kept_here || access_list_kept_here ? "" : "and no ")
                     << (access_list_kept_here ? "" : "access list of its own ") << "for a file here";
}

TEST(ReplacementFile, TheNewFileKeepsTheOldOnesNamedStreams) {
    wintest::TestFolder folder;
    const std::string target = folder / "song.mp3";
    wintest::WriteBytes(target, Bytes("old"));
    HANDLE stream = CreateFileW(wintest::PathOf(target + ":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    if (stream == INVALID_HANDLE_VALUE) GTEST_SKIP() << "Wine has no named streams (error " << GetLastError() << ")";
    const std::string zone = "[ZoneTransfer]\r\nZoneId=3\r\n";
    DWORD written = 0;
    WriteFile(stream, zone.data(), static_cast<DWORD>(zone.size()), &written, nullptr);
    CloseHandle(stream);
    // Where a name with a colon makes a file of its own, there are none.
    if (folder.Names() != std::vector<std::string>{"song.mp3"})
        GTEST_SKIP() << "Wine has no named streams: \"song.mp3:Zone.Identifier\" is a file of its own";
    Replace(target, "new");
    EXPECT_EQ(wintest::ReadBytes(target), Bytes("new"));
    EXPECT_EQ(wintest::ReadBytes(target + ":Zone.Identifier"), Bytes(zone));
}

// Another program opens and closes the old file over and over while it is
// replaced: a move that it made fail is "in use", also when the program has
// let the file go again by the time the failure is looked at. So is a move
// whose temporary file another save took for a leftover and removed in the
// moment between its close and the move (here a thread that tries to remove
// it all the time).
TEST(ReplacementFile, AMoveLostToAnotherProgramIsAlwaysInUse) {
    wintest::TestFolder folder;
    const std::string target = folder / "song.mp3";
    wintest::WriteBytes(target, Bytes("old"));
    std::atomic<bool> stop{false};
    std::thread other([&] {
        const std::wstring path = wintest::PathOf(target).wstring();
        while (!stop) {
            HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    });
    std::thread sweeper([&] {
        const std::wstring temporary = wintest::PathOf(Platform::TemporaryPathFor(target)).wstring();
        while (!stop) DeleteFileW(temporary.c_str());
    });
    int replaced = 0, in_use = 0, other_failures = 0;
    for (int round = 0; round < 300; ++round) {
        try {
            Replace(target, "round " + std::to_string(round));
            ++replaced;
        } catch (const Platform::EFileInUse&) {
            ++in_use;
        } catch (const std::exception& e) {
            ++other_failures;
            ADD_FAILURE() << "round " << round << ": " << e.what();
        }
    }
    stop = true;
    other.join();
    sweeper.join();
    EXPECT_EQ(other_failures, 0);
    EXPECT_GT(replaced + in_use, 0);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.mp3"}) << "a temporary file was left";
    std::cout << replaced << " replaced, " << in_use << " in use\n";
}

}  // namespace
