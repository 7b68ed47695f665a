#include "Platform/ReplacementFile.h"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <string_view>

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/TemporaryFiles.h"
#include "Platform/WideText.h"

namespace Platform {

TReplacementFile::TReplacementFile(std::string target_path) : target_path_(std::move(target_path)) {
    // Through a link, the file it points to is replaced and the link stays a
    // link; the temporary file then lies beside that file, for the move must
    // not cross volumes.
    const DWORD attributes = GetFileAttributesW(WideSystemPath(target_path_).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        target_path_ = ResolvedPath(target_path_);
    RemoveLeftoverTemporaryFiles(target_path_);
    const TFileHandle file = CreateTemporaryFileFor(target_path_, temp_path_);
    stream_.reset(new TFileStream(file, temp_path_));
}

TReplacementFile::~TReplacementFile() {
    stream_.reset();
    if (!committed_) DeleteFileW(WideSystemPath(temp_path_).c_str());
}

namespace {

[[noreturn]] void FailToKeep(const char* what, DWORD error) {
    throw EWriteError(std::string("Cannot keep the file's ") + what + ": " + SystemErrorText(static_cast<int>(error)));
}

// The attributes a new file takes over from the one it replaces. Read-only
// is not among them: a read-only file cannot be replaced at all, and a
// read-only temporary file could not be removed when the move fails.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The attributes and the creation time (the other times are the new file's
// own).
void KeepAttributes(HANDLE file, const WIN32_FILE_ATTRIBUTE_DATA& old) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.CreationTime.LowPart = old.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(old.ftCreationTime.dwHighDateTime);
    const DWORD kept = old.dwFileAttributes & kKeptAttributes;
    basic.FileAttributes = kept ? kept : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic))
        FailToKeep("attributes", GetLastError());
}

struct TLocalFree {
    void operator()(void* memory) const { LocalFree(memory); }
};

// The old file's own access list, as the user set it or as it inherits it
// (then the new file inherits from the same folder), and its owner and group
// as far as the system lets this process set them. A new file would get
// the folder's inherited list, which may let in whom the old one kept out:
// an access list that cannot be kept fails the save.
void KeepSecurity(const std::string& target, const std::string& temp) {
    PSID owner = nullptr, group = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error =
        GetNamedSecurityInfoW(WideSystemPath(target).c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, &group, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) FailToKeep("access list", error);
    const std::unique_ptr<void, TLocalFree> held(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) FailToKeep("access list", GetLastError());
    // Set by name: that open asks for no access to the data, so the
    // temporary file's own handle, which shares nothing, does not stop it.
    std::wstring temp_path = WideSystemPath(temp);
    if (control & SE_DACL_PRESENT) {
        const SECURITY_INFORMATION which =
            DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
        error = SetNamedSecurityInfoW(temp_path.data(), SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
        if (error != ERROR_SUCCESS) FailToKeep("access list", error);
    }
    // Another user as the owner takes a privilege that a save seldom has:
    // the new file is then the saving user's, as a copy of it would be.
    if (SetNamedSecurityInfoW(temp_path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                              owner, group, nullptr, nullptr) != ERROR_SUCCESS)
        SetNamedSecurityInfoW(temp_path.data(), SE_FILE_OBJECT, GROUP_SECURITY_INFORMATION, nullptr, group, nullptr,
                              nullptr);
}

// Copies one named stream ("name:$DATA" after the file's path) of the old
// file into the new one, and flushes it.
void CopyStream(const std::wstring& from, const std::wstring& to) {
    HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE) FailToKeep("named streams", GetLastError());
    HANDLE target = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD error = target == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    while (error == ERROR_SUCCESS) {
        DWORD got = 0, put = 0;
        if (!ReadFile(source, buffer.get(), 1 << 16, &got, nullptr)) error = GetLastError();
        else if (got == 0) break;
        else if (!WriteFile(target, buffer.get(), got, &put, nullptr) || put != got) error = GetLastError();
    }
    if (error == ERROR_SUCCESS && !FlushFileBuffers(target)) error = GetLastError();
    CloseHandle(source);
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    if (error != ERROR_SUCCESS) FailToKeep("named streams", error);
}

// The old file's named streams (a downloaded file's Zone.Identifier, other
// programs' data), each copied whole into the new file.
void KeepNamedStreams(const std::string& target, const std::string& temp) {
    const std::wstring from = WideSystemPath(target), to = WideSystemPath(temp);
    WIN32_FIND_STREAM_DATA stream;
    HANDLE search = FindFirstStreamW(from.c_str(), FindStreamInfoStandard, &stream, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // No stream at all (ERROR_HANDLE_EOF), or a file system without
        // named streams.
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
            error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_FUNCTION)
            return;
        FailToKeep("named streams", error);
    }
    constexpr std::wstring_view kMainStream = L"::$DATA";
    DWORD error = ERROR_SUCCESS;
    do {
        if (kMainStream == stream.cStreamName) continue;
        try {
            CopyStream(from + stream.cStreamName, to + stream.cStreamName);
        } catch (...) {
            FindClose(search);
            throw;
        }
    } while (FindNextStreamW(search, &stream));
    error = GetLastError();
    FindClose(search);
    if (error != ERROR_HANDLE_EOF) FailToKeep("named streams", error);
}

// Whether the move over the old file is refused for good rather than for
// the moment: a read-only file, or one that this process may not delete.
// The open asks only for the right to delete and shares everything, so
// that a holder who shares deleting does not change the answer; one who
// does not makes it fail with a sharing violation, which is no refusal.
bool MoveRefusedForGood(const std::string& path) {
    const std::wstring wide = WideSystemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return true;
    HANDLE file = CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(file);
    return false;
}

}  // namespace

// Windows does not move a file over one that is open, nor move a file that
// is open without sharing. So everything that can be done with both files
// held is done first: the old file's attributes, creation time, access list
// and named streams go onto the new one, which is flushed; then the new file
// is closed, the caller's exclusive hold on the old one is let go, and the
// move follows at once: between the last close and the move there is no
// other step. A program that opens the old file in that moment makes the
// move fail, and the old file stays as it is (EFileInUse); the temporary
// file is removed. The move is written through, so it is on the disk when
// it returns, as the folder flush makes it on Linux. (ReplaceFileW would
// keep the same in one call, but it has no written-through move.)
void TReplacementFile::Commit(TFileStream* open_target) {
    WIN32_FILE_ATTRIBUTE_DATA old{};
    const std::wstring target = WideSystemPath(target_path_);
    // A new file gets what any newly created file would get.
    if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old)) {
        KeepAttributes(stream_->Handle(), old);
        DWORD volume_flags = 0;
        if (!GetVolumeInformationByHandleW(stream_->Handle(), nullptr, 0, nullptr, nullptr, &volume_flags, nullptr, 0))
            volume_flags = 0;
        if (volume_flags & FILE_PERSISTENT_ACLS) KeepSecurity(target_path_, temp_path_);
        if (volume_flags & FILE_NAMED_STREAMS) KeepNamedStreams(target_path_, temp_path_);
    }
    stream_->Flush();
    stream_->Close();
    if (open_target) open_target->Close();
    if (!MoveFileExW(WideSystemPath(temp_path_).c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        const std::string message = FileErrorMessage("Cannot replace", target_path_, static_cast<int>(error));
        // A move over a file that is open is refused as access denied, as
        // are moves that are not permitted at all. The holder may be gone
        // by the time this is asked: what decides is whether the move could
        // be permitted at all. A temporary file that is gone was taken for
        // a leftover by another save, which had the old file to itself in
        // the moment before the move.
        const bool temporary_gone = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
                                    GetFileAttributesW(WideSystemPath(temp_path_).c_str()) == INVALID_FILE_ATTRIBUTES &&
                                    GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || temporary_gone ||
            (error == ERROR_ACCESS_DENIED && !MoveRefusedForGood(target_path_)))
            throw EFileInUse(message);
        throw EWriteError(message);
    }
    committed_ = true;
}

}  // namespace Platform
