#include "Platform/Windows/SystemPath.h"

#include <windows.h>

#include <string_view>

#include "Platform/WideText.h"

namespace Platform {

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kNtPrefix = L"\\??\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

bool StartsWith(std::wstring_view text, std::wstring_view start) { return text.substr(0, start.size()) == start; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Paths that the system takes as they are, never through the Win32 rules
// (of length, separators, "." and ".."): those already in a long form, the
// NT form, and device paths.
bool TakenAsItIs(std::wstring_view path) {
    return StartsWith(path, kLongPrefix) || StartsWith(path, kNtPrefix) || StartsWith(path, kDevicePrefix) ||
           StartsWith(path, L"\\\\?/") || StartsWith(path, L"//?/") || StartsWith(path, L"\\\\./") ||
           StartsWith(path, L"//./");
}

}  // namespace

std::wstring LongPathForm(std::wstring full_path) {
    if (TakenAsItIs(full_path)) return full_path;
    if (full_path.size() >= 3 && IsDriveLetter(full_path[0]) && full_path[1] == L':' && full_path[2] == L'\\')
        return std::wstring(kLongPrefix) + full_path;
    if (full_path.size() > 2 && full_path[0] == L'\\' && full_path[1] == L'\\')
        return std::wstring(kLongUncPrefix) + full_path.substr(2);
    return full_path;
}

std::wstring WideSystemPath(const std::string& path) {
    std::wstring wide = WideFromUtf8(path);
    if (wide.empty() || TakenAsItIs(wide)) return wide;
    // GetFullPathNameW applies the Win32 rules that the long form skips:
    // the current folder and drive, "/" as "\", "." and "..", and trailing
    // dots and spaces of the last name.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return wide;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    // A device name (NUL, COM1) comes back as "\\.\NUL": it stays the name
    // it was.
    if (full.size() < kLongPathFrom || TakenAsItIs(full)) return wide;
    return LongPathForm(std::move(full));
}

}  // namespace Platform
