/*
 * Converts text between UTF-8 and UTF-16 with two system calls each way, one to measure and one to
 * fill.
 */
#include "Platform/WideText.h"

#include <windows.h>

namespace Platform {

std::wstring WideFromUtf8(std::string_view text) {
    // The system call rejects a length of 0.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The explicit size keeps a terminator out of the count: "é", 2 bytes, gives 1.
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), count);
    return out;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // With flags 0 a lone surrogate becomes U+FFFD, so such text does not convert back to itself.
    const int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), count, nullptr, nullptr);
    return out;
}

}  // namespace Platform
