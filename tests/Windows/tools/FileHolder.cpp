// Holds a file open the way another Windows program does, for the tests that
// run our programs under Wine beside it:
//
//   FileHolder PATH ACCESS SHARING
//
// ACCESS is r (read) or rw (read and write); SHARING lists what others may
// do meanwhile: any of r (read), w (write) and d (delete), or - for nothing.
// Prints "held" once the file is open and keeps it open until its standard
// input ends. Exit code 1 when the file cannot be opened, 2 for wrong usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fputs("usage: FileHolder PATH r|rw SHARING\n", stderr);
        return 2;
    }
    DWORD access = GENERIC_READ;
    if (std::wcscmp(argv[2], L"rw") == 0) access |= GENERIC_WRITE;
    else if (std::wcscmp(argv[2], L"r") != 0) return 2;
    DWORD sharing = 0;
    for (const wchar_t* letter = argv[3]; *letter; ++letter) {
        switch (*letter) {
        case L'r':
            sharing |= FILE_SHARE_READ;
            break;
        case L'w':
            sharing |= FILE_SHARE_WRITE;
            break;
        case L'd':
            sharing |= FILE_SHARE_DELETE;
            break;
        case L'-':
            break;
        default:
            return 2;
        }
    }
    const HANDLE file = CreateFileW(argv[1], access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char buffer[256];
    DWORD got = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
}
