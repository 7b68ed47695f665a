// The system's handle of an open file, as the platform layer passes it
// between its parts: a descriptor on Linux, a HANDLE on Windows.
#pragma once

namespace Platform {

#ifdef _WIN32
using TFileHandle = void*;  // HANDLE
inline constexpr TFileHandle kNoFileHandle = nullptr;
#else
using TFileHandle = int;  // file descriptor
inline constexpr TFileHandle kNoFileHandle = -1;
#endif

}  // namespace Platform
