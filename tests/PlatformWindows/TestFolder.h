// What the Windows-side tests share: a fresh folder for each test, files
// written and read through the C++ library (not through the code under
// test), and a handle that stands for another program holding a file.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/WideText.h"

namespace wintest {

inline std::filesystem::path PathOf(const std::string& utf8) { return Platform::WideFromUtf8(utf8); }

// A fresh folder under the system's temporary folder, removed with all it
// holds at destruction. Paths are UTF-8, joined with a backslash.
class TestFolder {
public:
    explicit TestFolder(const std::string& name_part = "") {
        static int serial = 0;
        const std::string name =
            "inkstamp-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial) + name_part;
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / PathOf(name);
        std::filesystem::create_directories(folder);
        path_ = Platform::Utf8FromWide(folder.wstring());
    }
    ~TestFolder() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(PathOf(path_), ignored))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(PathOf(path_), ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(PathOf(path_)))
            names.push_back(Platform::Utf8FromWide(entry.path().filename().wstring()));
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

inline DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Platform::WideFromUtf8(path).c_str()); }

// An open handle on a file, as another program would hold it, with the
// share mode it grants others; closed at destruction.
class ForeignHandle {
public:
    ForeignHandle(const std::string& path, DWORD access, DWORD share)
        : handle_(CreateFileW(Platform::WideFromUtf8(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ForeignHandle() {
        if (IsOpen()) CloseHandle(handle_);
    }
    ForeignHandle(const ForeignHandle&) = delete;
    ForeignHandle& operator=(const ForeignHandle&) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

}  // namespace wintest
