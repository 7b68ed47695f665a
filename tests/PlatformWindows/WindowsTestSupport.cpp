/*
 * Locates the running test program, ties a scratch folder and the current directory to object
 * lifetimes, and runs helper programs under a time limit. A TCurrentFolder set inside a scratch
 * folder must be destroyed first, because Windows does not remove a process's current directory.
 */
#include "WindowsTestSupport.h"

#include <fstream>
#include <iterator>

#include "Platform/WideText.h"

namespace wintest {

std::filesystem::path TestProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length means a whole path; otherwise the buffer doubles, from 260 to 520 and
        // so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

std::string Utf8(const std::filesystem::path& path) { return Platform::Utf8FromWide(path.wstring()); }

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TScratchFolder::TScratchFolder(const std::wstring& label) {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() / (L"inkstamp-test " + std::to_wstring(GetCurrentProcessId()) +
                                                      L"-" + std::to_wstring(++serial) + L" " + label);
    std::filesystem::create_directories(path_);
}

TScratchFolder::~TScratchFolder() {
    // With an error code remove_all reports failure without throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TCurrentFolder::TCurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

TCurrentFolder::~TCurrentFolder() { std::filesystem::current_path(previous_); }

DWORD RunProgram(const std::wstring& command_line, STARTUPINFOW& startup, DWORD flags, bool inherit, HANDLE drain) {
    std::wstring line = command_line;  // CreateProcessW may write into it
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr, &startup, &process))
        return static_cast<DWORD>(-1);
    bool ended = false;
    // Counts 20 ms waits, at most 1500 rounds, emptying the pipe before each.
    for (int waited = 0; !ended && waited < 30000; waited += 20) {
        DWORD waiting = 0;
        char buffer[4096];
        DWORD read = 0;
        // Peeking first matters: reading an empty pipe would block, and the time limit would never
        // be reached.
        while (drain && PeekNamedPipe(drain, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0)
            ReadFile(drain, buffer, sizeof buffer, &read, nullptr);
        ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (ended) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

}  // namespace wintest
