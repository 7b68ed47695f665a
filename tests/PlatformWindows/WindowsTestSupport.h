// What the Windows-side tests share: a scratch folder, the folder where the
// helper programs and libraries are built, and starting a helper.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wintest {

// The folder of the test program, where the helpers are built beside it.
std::filesystem::path TestProgramFolder();

// The UTF-8 text of a path, as the platform's functions take it.
std::string Utf8(const std::filesystem::path& path);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// A new folder under the temporary folder, its name holding the label;
// removed with everything in it at the end of the test.
class TScratchFolder {
public:
    explicit TScratchFolder(const std::wstring& label);
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes a folder the current one for the length of a test.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::filesystem::path& folder);
    ~TCurrentFolder();
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// Starts a program with the command line, waits for it (at most 30 s) and
// gives its exit code, or -1 when it could not start or did not end. The
// startup information and creation flags choose where its standard handles
// go; inherit says whether the handles marked inheritable are handed down.
// While it runs, what arrives at the drain handle (a pipe's reading end,
// when given) is read and thrown away, so that the program never waits on
// a full pipe.
DWORD RunProgram(const std::wstring& command_line, STARTUPINFOW& startup, DWORD flags, bool inherit,
                 HANDLE drain = nullptr);

}  // namespace wintest
