#include "Platform/Console.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "Platform/WideText.h"

namespace Platform {

namespace {

// The console that standard output shows in, or null when standard output is
// redirected to a file or a pipe (or there is none). Asked once: a process
// keeps its standard output.
HANDLE ConsoleOutput() {
    static const HANDLE console = [] {
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return HANDLE{};
        return output;
    }();
    return console;
}

// Hands UTF-16 text to the console in pieces, since a console takes only so
// much in one call; a surrogate pair is never split between two pieces.
void WriteToConsole(HANDLE console, const std::wstring& text) {
    constexpr std::size_t kPiece = 8192;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t count = std::min(kPiece, text.size() - at);
        if (at + count < text.size() && IS_HIGH_SURROGATE(text[at + count - 1])) --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data() + at, static_cast<DWORD>(count), &written, nullptr) || written == 0)
            return;  // a console that takes nothing more: the line is lost, as on a closed terminal
        at += written;
    }
}

}  // namespace

void WriteLine(const std::string& line) {
    if (const HANDLE console = ConsoleOutput()) {
        WriteToConsole(console, WideFromUtf8(line) + L"\r\n");
        return;
    }
    // Redirected: the UTF-8 bytes as they are. Standard output is in text
    // mode, which turns the LF into CR LF.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void FlushConsole() { std::fflush(stdout); }

}  // namespace Platform
