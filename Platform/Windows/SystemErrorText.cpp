#include <windows.h>

#include <string>

#include "Platform/Exceptions.h"
#include "Platform/WideText.h"

namespace Platform {

std::string SystemErrorText(int error_code) {
    const auto code = static_cast<DWORD>(error_code);
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The system's texts end in a period and a line break, and a few run
    // over several lines; the text given here is one line without the
    // closing period, the shape of the C library's texts on Linux.
    std::wstring text;
    for (DWORD i = 0; buffer && i < length; ++i) {
        const bool line_break = buffer[i] == L'\r' || buffer[i] == L'\n';
        if (!line_break) text += buffer[i];
        else if (!text.empty() && text.back() != L' ') text += L' ';
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'.' || text.back() == L'\t')) text.pop_back();
    if (text.empty()) return "Unknown error " + std::to_string(code);
    return Utf8FromWide(text);
}

}  // namespace Platform
