#include "Platform/ReplacementFile.h"

#include <windows.h>

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/TemporaryFiles.h"
#include "Platform/WideText.h"

namespace Platform {

TReplacementFile::TReplacementFile(std::string target_path) : target_path_(std::move(target_path)) {
    // Through a link, the file it points to is replaced and the link stays a
    // link; the temporary file then lies beside that file, for the move must
    // not cross volumes.
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(target_path_).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        target_path_ = ResolvedPath(target_path_);
    RemoveLeftoverTemporaryFiles(target_path_);
    const TFileHandle file = CreateTemporaryFileFor(target_path_, temp_path_);
    stream_.reset(new TFileStream(file, temp_path_));
}

TReplacementFile::~TReplacementFile() {
    stream_.reset();
    if (!committed_) DeleteFileW(WideFromUtf8(temp_path_).c_str());
}

namespace {

// The attributes a new file takes over from the one it replaces. Read-only
// is not among them: a read-only file cannot be replaced at all, and a
// read-only temporary file could not be removed when the move fails.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

void KeepAttributes(HANDLE file, const std::string& target) {
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(target).c_str());
    // A new file gets the attributes any newly created file would get.
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = (attributes & kKeptAttributes) ? (attributes & kKeptAttributes) : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic))
        throw EWriteError("Cannot set file attributes: " + SystemErrorText(static_cast<int>(GetLastError())));
}

// Whether someone holds the file open: an open that shares nothing is
// refused then. (A move over a file that is open is refused as access
// denied, as are moves that are not permitted at all.)
bool HeldBySomeone(const std::string& path) {
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

}  // namespace

// Windows does not move a file over one that is open, nor move a file that
// is open without sharing. So everything that can be done with both files
// held is done first (attributes, flush); then the new file is closed, the
// caller's exclusive hold on the old one is let go, and the move follows at
// once: between the last close and the move there is no other step. A
// program that opens the old file in that moment makes the move fail, and
// the old file stays as it is (EFileInUse); the temporary file is removed. The move is
// written through, so it is on the disk when it returns, as the folder
// flush makes it on Linux.
void TReplacementFile::Commit(TFileStream* open_target) {
    KeepAttributes(stream_->Handle(), target_path_);
    stream_->Flush();
    stream_->Close();
    if (open_target) open_target->Close();
    if (!MoveFileExW(WideFromUtf8(temp_path_).c_str(), WideFromUtf8(target_path_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        const std::string message = FileErrorMessage("Cannot replace", target_path_, static_cast<int>(error));
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
            (error == ERROR_ACCESS_DENIED && HeldBySomeone(target_path_)))
            throw EFileInUse(message);
        throw EWriteError(message);
    }
    committed_ = true;
}

}  // namespace Platform
