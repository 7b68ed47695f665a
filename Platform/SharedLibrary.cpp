#include "SharedLibrary.h"

#include <dlfcn.h>

namespace Platform {

std::unique_ptr<TSharedLibrary> TSharedLibrary::Load(const std::string& path) {
    // A path with a separator makes the loader open that file and no other.
    const std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return std::unique_ptr<TSharedLibrary>(new TSharedLibrary(handle));
}

TSharedLibrary::~TSharedLibrary() {
    if (handle_) dlclose(handle_);
}

void* TSharedLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace Platform
