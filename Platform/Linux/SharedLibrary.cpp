#include "Platform/SharedLibrary.h"

#include <dlfcn.h>

namespace Platform {

std::unique_ptr<TSharedLibrary> TSharedLibrary::Load(const std::string& path) {
    // Only a path with a separator makes the loader open that file and no
    // other; a bare name would be searched for, so it is refused.
    if (path.find('/') == std::string::npos) return nullptr;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return std::unique_ptr<TSharedLibrary>(new TSharedLibrary(handle));
}

TSharedLibrary::~TSharedLibrary() {
    if (handle_) dlclose(handle_);
}

void* TSharedLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace Platform
