#include "Platform/SharedLibrary.h"

#include <windows.h>

#include "Platform/WideText.h"
#include "Platform/Windows/SystemPath.h"

namespace Platform {

std::unique_ptr<TSharedLibrary> TSharedLibrary::Load(const std::string& path) {
    // A bare name would be searched for along the DLL search order (the
    // program's folder, the system folders, PATH), so only a path with a
    // folder is taken, and it is made absolute: LoadLibraryExW with
    // LOAD_WITH_ALTERED_SEARCH_PATH then opens that file and looks for the
    // DLLs it needs in its own folder first.
    if (path.find_first_of("\\/") == std::string::npos) return nullptr;
    const std::wstring wide = WideFromUtf8(path);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return nullptr;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return nullptr;
    full.resize(length);
    if (full.size() >= kLongPathFrom) full = LongPathForm(std::move(full));
    // No message box about a missing or broken DLL: the caller reports it.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE handle = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetThreadErrorMode(previous_mode, nullptr);
    if (!handle) return nullptr;
    return std::unique_ptr<TSharedLibrary>(new TSharedLibrary(handle));
}

TSharedLibrary::~TSharedLibrary() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* TSharedLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace Platform
