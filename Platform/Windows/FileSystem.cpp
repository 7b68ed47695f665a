/*
 * Answers questions about paths and changes files through the wide-character Windows calls,
 * turning UTF-8 paths into UTF-16 on the way in and results back on the way out. Failure is told
 * by the return value: false from the tests and changes, the given path from the two path
 * resolvers, and an empty string for the program's own path. The calls that return text share one
 * growing buffer loop, and the attribute checks share one lookup.
 */
#include "Platform/FileSystem.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "Platform/WideText.h"

// <windows.h> names DeleteFileW DeleteFile; ours is the one meant here.
#undef DeleteFile

namespace Platform {

const char kPathDelimiters[] = "\\/:";

namespace {

DWORD AttributesOf(const std::string& path) {
    if (path.empty()) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(WideFromUtf8(path).c_str());
}

// The text that a "fill this buffer" call of the system gives, growing the
// buffer while the call says it needs more; empty when the call fails.
template <typename Call>
std::wstring GrowingBuffer(Call call) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // On success the length leaves out the closing null, so it is below the buffer size. A
        // buffer too small gives the size needed, or for GetModuleFileNameW the buffer size
        // itself, and neither is below it. A full path of 300 characters fails at 260 and fits at
        // 520.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A final path comes as "\\?\C:\..." or "\\?\UNC\server\share\...".
std::wstring WithoutLongPathPrefix(std::wstring path) {
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view kLocal = L"\\\\?\\";
    // The UNC form must be tested first, because it also starts with the shorter prefix and would
    // otherwise come out as "UNC\server\share".
    if (path.compare(0, kUnc.size(), kUnc) == 0) return L"\\\\" + path.substr(kUnc.size());
    if (path.compare(0, kLocal.size(), kLocal) == 0) return path.substr(kLocal.size());
    return path;
}

}  // namespace

bool FileExists(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test
    // a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ExpandFileName(const std::string& path) {
    // An empty path stands for the current folder. The expansion works on the text alone, so the
    // path need not exist.
    const std::wstring wide = WideFromUtf8(path.empty() ? "." : path);
    const std::wstring full = GrowingBuffer(
        [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide.c_str(), size, buffer, nullptr); });
    return full.empty() ? path : Utf8FromWide(full);
}

std::string ResolvedPath(const std::string& path) {
    // Opening with backup semantics follows links and opens folders too,
    // without reading anything (no access asked, so no one is held back).
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A path that does not exist or cannot be opened comes back unchanged, not as an error.
    if (file == INVALID_HANDLE_VALUE) return path;
    const std::wstring final_path = GrowingBuffer([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    // The handle must stay open until the buffer loop is done, since the loop may ask for the name
    // more than once.
    CloseHandle(file);
    return final_path.empty() ? path : Utf8FromWide(WithoutLongPathPrefix(final_path));
}

std::string ProgramFilePath() {
    const std::wstring path =
        GrowingBuffer([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
    return Utf8FromWide(path);
}

bool DeleteFile(const std::string& path) { return DeleteFileW(WideFromUtf8(path).c_str()) != 0; }

bool RenameFile(const std::string& from, const std::string& to) {
    // An existing target file is replaced, and the call returns only once the move is on the disk.
    // Copying is not allowed, so a move to another volume fails.
    return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool ResetFileAttributes(const std::string& path, std::uint32_t* before) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Stored before the change, so the caller has the old attributes even if setting them fails.
    // When they cannot be read, before is left untouched; it may also be null.
    if (before) *before = attributes;
    return SetFileAttributesW(WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool SetBackFileAttributes(const std::string& path, std::uint32_t before) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Attributes that already match count as success without a write.
    if (attributes == before) return true;
    return SetFileAttributesW(WideFromUtf8(path).c_str(), before) != 0;
}

}  // namespace Platform
