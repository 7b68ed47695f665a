// The binding to the MediaInfo library: loads it at run time from an exact
// path, binds its C entry points by name, and asks it for the Base64 text of
// an audio file's embedded cover.
#pragma once

#include <cstddef>
#include <string>

namespace Lumafetch {

// The file name of the MediaInfo library that the program loads from its own
// folder. Windows matches file names without regard to case, so this name
// finds the "MediaInfo.dll" that ships beside the program; it is also the
// name the "Cannot load" line gives.
#ifdef _WIN32
inline constexpr const char* kMediaInfoLibraryName = "mediainfo.dll";
#else
inline constexpr const char* kMediaInfoLibraryName = "libmediainfo.so.0";
#endif

// MediaInfo's own values for the arguments the program passes.
enum MediaInfoStreamKind { MediaInfo_Stream_General = 0 };
enum MediaInfoInfoKind { MediaInfo_Info_Name = 0, MediaInfo_Info_Text = 1 };

// The published signatures of the library's wide-text entry points that the
// program calls. Wide text is the C library's wchar_t: UTF-16 on Windows,
// UTF-32 on Linux.
using TMediaInfoNew = void* (*)();
using TMediaInfoDelete = void (*)(void*);
using TMediaInfoOpen = std::size_t (*)(void*, const wchar_t*);
using TMediaInfoClose = void (*)(void*);
using TMediaInfoGet = const wchar_t* (*)(void*, int, std::size_t, const wchar_t*, int, int);
using TMediaInfoOption = const wchar_t* (*)(void*, const wchar_t*, const wchar_t*);

// The entry-point slots: null until bound, and null for a name the loaded
// library does not export.
extern TMediaInfoNew MediaInfo_New;
extern TMediaInfoDelete MediaInfo_Delete;
extern TMediaInfoOpen MediaInfo_Open;
extern TMediaInfoClose MediaInfo_Close;
extern TMediaInfoGet MediaInfo_Get;
extern TMediaInfoOption MediaInfo_Option;

// Loads the library file at exactly this path (once; a later call keeps the
// loaded library) and binds the six entry points. False when the file cannot be
// loaded, in which case no slot is touched. The library stays loaded until
// the process ends.
bool BindMediaInfo(const std::string& library_path);

// Whether the loaded library exports every entry point that GetCoverData
// calls. GetCoverData never calls a missing one.
bool CoverQueryBound();

// The Base64 text of the cover of the audio file at the path, as MediaInfo
// reports it in the general stream's "Cover_Data" field (several covers are
// joined by " / "). Empty when the file is missing, MediaInfo cannot read
// it, it holds no cover, or an entry point is missing.
std::string GetCoverData(const std::string& source_path);

}  // namespace Lumafetch
