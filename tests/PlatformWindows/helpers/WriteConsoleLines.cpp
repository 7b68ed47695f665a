// A helper that the console tests start: writes each argument as one console
// line through the platform's console output.
//
//   WriteConsoleLines LINE...
//   WriteConsoleLines --read-back FILE LINE...
//
// With --read-back, standard output must be a console window: after writing
// the lines, the helper reads the characters the window shows on their rows
// and saves them to FILE as UTF-8, one row a line with trailing blanks cut.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Console.h"
#include "Platform/WideText.h"

namespace {

std::vector<std::string> ShownRows(HANDLE console, SHORT first, SHORT count) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return {};
    std::vector<std::string> rows;
    for (SHORT row = first; row < first + count; ++row) {
        std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, row}, &read);
        cells.resize(read);
        cells.erase(cells.find_last_not_of(L' ') + 1);
        rows.push_back(Platform::Utf8FromWide(cells));
    }
    return rows;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int first = 1;
    std::wstring read_back;
    if (argc >= 3 && std::wstring(argv[1]) == L"--read-back") {
        read_back = argv[2];
        first = 3;
    }
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!read_back.empty() && !GetConsoleMode(output, &mode)) {
        // Started in a console whose handles were not handed down as the
        // standard ones: standard output is made that console, as for a
        // program started in a console window.
        output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        if (output != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, output);
    }
    CONSOLE_SCREEN_BUFFER_INFO before{};
    const bool console = GetConsoleScreenBufferInfo(output, &before);
    for (int i = first; i < argc; ++i) Platform::WriteLine(Platform::Utf8FromWide(argv[i]));
    Platform::FlushConsole();
    if (read_back.empty()) return 0;
    std::ofstream saved(std::filesystem::path(read_back), std::ios::binary);
    if (!console) {
        saved << "(standard output is not a console)\n";
        return 1;
    }
    for (const std::string& row : ShownRows(output, before.dwCursorPosition.Y, static_cast<SHORT>(argc - first)))
        saved << row << '\n';
    return 0;
}
