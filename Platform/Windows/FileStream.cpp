#include "Platform/FileStream.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "Platform/Exceptions.h"
#include "Platform/WideText.h"

namespace Platform {

namespace {

constexpr DWORD kMostPerCall = 1u << 30;  // ReadFile and WriteFile take a 32-bit count

bool IsSharingViolation(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// The share mode of each open mode: others may read while we read, or read
// and write; a reader beside others lets them do anything; nobody else may
// open a file we hold exclusively or create.
DWORD ShareModeOf(FileOpenMode mode) {
    if (mode == FileOpenMode::ReadBeside) return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return mode == FileOpenMode::Read || mode == FileOpenMode::ReadWrite ? FILE_SHARE_READ : 0;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, FileOpenMode mode) : path_(path) {
    const bool create = mode == FileOpenMode::Create;
    const char* verb = create ? "Cannot create" : "Cannot open";
    auto fail = [&](DWORD error) -> void {
        Close();
        const std::string message = FileErrorMessage(verb, path, static_cast<int>(error));
        if (create) throw EFCreateError(message);
        if (IsSharingViolation(error)) throw EFileInUse(message);
        throw EFOpenError(message);
    };
    const bool read_only = mode == FileOpenMode::Read || mode == FileOpenMode::ReadBeside;
    const DWORD access = read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Create opens what stands there and empties it only once the open has
    // shown that it is a file nobody else holds.
    const DWORD disposition = create ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE file = CreateFileW(WideSystemPath(path).c_str(), access, ShareModeOf(mode), nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail(GetLastError());
    handle_ = file;
    // Only files on a disk are taken: a device or a pipe could block a read
    // or never end. (A folder cannot be opened this way at all.)
    if (GetFileType(file) != FILE_TYPE_DISK) fail(ERROR_NOT_SUPPORTED);
    if (create && !SetEndOfFile(file)) fail(GetLastError());
}

TFileStream::TFileStream(TFileHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}

TFileStream::~TFileStream() { Close(); }

void TFileStream::Close() {
    if (handle_ != kNoFileHandle) CloseHandle(handle_);
    handle_ = kNoFileHandle;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    DWORD got = 0;
    if (ReadFile(handle_, buffer, static_cast<DWORD>(std::min<std::size_t>(count, kMostPerCall)), &got, nullptr))
        return got;
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    throw EReadFailed("Stream read error: " + SystemErrorText(static_cast<int>(error)));
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    DWORD put = 0;
    if (!WriteFile(handle_, buffer, static_cast<DWORD>(std::min<std::size_t>(count, kMostPerCall)), &put, nullptr))
        return 0;
    return put;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER at;
    if (!SetFilePointerEx(handle_, distance, &at, method))
        throw EStreamError("Seek error: " + SystemErrorText(static_cast<int>(GetLastError())));
    return at.QuadPart;
}

std::int64_t TFileStream::Size() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size))
        throw EStreamError("Cannot read file size: " + SystemErrorText(static_cast<int>(GetLastError())));
    return size.QuadPart;
}

void TFileStream::SetSize(std::int64_t size) {
    // SetEndOfFile cuts at the file pointer; the position is put back after,
    // or onto the new end when it lay beyond it.
    const std::int64_t position = Position();
    Seek(size, SeekOrigin::Begin);
    if (!SetEndOfFile(handle_)) {
        const DWORD error = GetLastError();
        Seek(position, SeekOrigin::Begin);
        throw EWriteError("Cannot set file size: " + SystemErrorText(static_cast<int>(error)));
    }
    Seek(std::min(position, size), SeekOrigin::Begin);
}

void TFileStream::Flush() {
    if (!FlushFileBuffers(handle_))
        throw EWriteError("Cannot flush file: " + SystemErrorText(static_cast<int>(GetLastError())));
}

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// Reads up to want bytes at offset; 0 at the end of the file.
DWORD ReadAt(HANDLE file, std::int64_t offset, char* buffer, DWORD want) {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (ReadFile(file, buffer, want, &got, &at)) return got;
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    throw EReadFailed("Stream read error: " + SystemErrorText(static_cast<int>(error)));
}

void WriteAllAt(HANDLE file, std::int64_t offset, const char* buffer, DWORD count) {
    for (DWORD done = 0; done < count;) {
        OVERLAPPED at = At(offset + done);
        DWORD put = 0;
        if (!WriteFile(file, buffer + done, count - done, &put, &at) || put == 0)
            throw EWriteError("Stream write error: " + SystemErrorText(static_cast<int>(GetLastError())));
        done += put;
    }
}

}  // namespace

// Windows has no copy between two open files that the copy could hand to
// the system, so the bytes go through one large buffer, read and written at
// their offsets.
void CopyBetweenFiles(TFileStream& source, TFileStream& target, std::int64_t count) {
    if (count <= 0) return;
    std::int64_t in_at = source.Position();
    std::int64_t out_at = target.Position();
    std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyBlock))]);
    while (count > 0) {
        const auto want = static_cast<DWORD>(std::min<std::int64_t>(count, kCopyBlock));
        const DWORD got = ReadAt(source.Handle(), in_at, buffer.get(), want);
        if (got == 0) throw EReadError("Stream read error: the file ends before the bytes to copy");
        WriteAllAt(target.Handle(), out_at, buffer.get(), got);
        in_at += got;
        out_at += got;
        count -= got;
    }
    source.Seek(in_at, SeekOrigin::Begin);
    target.Seek(out_at, SeekOrigin::Begin);
}

}  // namespace Platform
