/*
 * Answers questions about paths and changes files through POSIX calls, reporting failure by return
 * value rather than by exception. ExpandFileName works on the text of a path alone, whereas
 * ResolvedPath asks the file system and follows links. ResetFileAttributes and
 * SetBackFileAttributes form a pair: the first hands out the permission bits that the second
 * restores.
 */
#include "Platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace Platform {

const char kPathDelimiters[] = "/";

// stat follows links, so a link whose target is gone counts as missing. Anything but a folder
// passes, devices and pipes included.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Nothing on the path has to exist. For example, "/a/./b/../c/" becomes "/a/c/": "b" is dropped by
// the "..", and the closing slash is kept.
std::string ExpandFileName(const std::string& path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        const std::string base = getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
        full = base + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        const auto end = full.find('/', start);
        const std::string part = full.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") {
            // At the root there is nothing left to drop, so "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    if (out.empty()) out = "/";
    if (full.size() > 1 && full.back() == '/' && out != "/") out += "/";
    return out;
}

std::string ProgramFilePath() {
    char buffer[PATH_MAX];
    // readlink adds no closing zero byte, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool ResetFileAttributes(const std::string& path, std::uint32_t* before) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    // Stored ahead of chmod, so the caller has the old bits even if the change fails. Mode 0444
    // becomes 0644.
    if (before) *before = st.st_mode & 07777;
    if (st.st_mode & S_IWUSR) return true;
    return chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool SetBackFileAttributes(const std::string& path, std::uint32_t before) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & 07777) == before) return true;
    return chmod(path.c_str(), static_cast<mode_t>(before)) == 0;
}

}  // namespace Platform

namespace Platform {

std::string ResolvedPath(const std::string& path) {
    std::error_code no_file;
    std::string resolved = std::filesystem::canonical(path, no_file).string();
    // canonical fails when a part of the path does not exist; the path then comes back unchanged.
    return no_file ? path : resolved;
}

}  // namespace Platform
