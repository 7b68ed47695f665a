// A shared library loaded from an exact path, with its exports looked up by name.
#pragma once

#include <memory>
#include <string>

namespace Platform {

class TSharedLibrary {
public:
    // Loads the file at exactly this path, which must name a folder (no
    // search, not even of the current folder); nullptr on failure.
    static std::unique_ptr<TSharedLibrary> Load(const std::string& path);
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // The address of an exported symbol, or nullptr when it is not exported.
    void* Symbol(const char* name) const;

private:
    explicit TSharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace Platform
