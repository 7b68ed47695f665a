/*
 * Splits paths purely as text, and ties a file's attribute reset to the lifetime of an object.
 */
#include "FileSystem.h"

namespace Platform {

std::string ExtractFilePath(const std::string& path) {
    const auto end = path.find_last_of(kPathDelimiters);
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::string ExtractFileName(const std::string& path) {
    const auto end = path.find_last_of(kPathDelimiters);
    return end == std::string::npos ? path : path.substr(end + 1);
}

std::string ExtractFileExt(const std::string& path) {
    // Searching the name alone keeps a dot in a folder out: "/a.b/song" has no extension.
    const std::string name = ExtractFileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    // "/m/a.mp3" with ".ogg" keeps 8 - 4 = 4 characters and becomes "/m/a.ogg".
    return path.substr(0, path.size() - ExtractFileExt(path).size()) + extension;
}

std::string ProgramFolder() { return ExtractFilePath(ProgramFilePath()); }

}  // namespace Platform

namespace Platform {

TAttributesResetForSave::TAttributesResetForSave(std::string path) : path_(std::move(path)) {
    done_ = ResetFileAttributes(path_, &before_);
}

TAttributesResetForSave::~TAttributesResetForSave() {
    // After a refused reset or a call of Keep, done_ is false and the file is left alone.
    if (done_) SetBackFileAttributes(path_, before_);
}

}  // namespace Platform
