// The binding to the MediaInfo library: loads it at run time from an exact
// path, binds its C entry points by name, and asks it for the Base64 text of
// an audio file's embedded cover.
#pragma once

#include <cstddef>
#include <string>

namespace Lumafetch {

// The file name of the MediaInfo library that the program loads from its own
// folder.
inline constexpr const char* kMediaInfoLibraryName = "libmediainfo.so.0";

// MediaInfo's own values for the arguments the program passes.
enum MediaInfoStreamKind { MediaInfo_Stream_General = 0 };
enum MediaInfoInfoKind { MediaInfo_Info_Name = 0, MediaInfo_Info_Text = 1 };

// The published signatures of the library's entry points. The wide-text ones
// take wchar_t text, the 8-bit ones char text.
using TMediaInfoNew = void* (*)();
using TMediaInfoDelete = void (*)(void*);
using TMediaInfoOpen = std::size_t (*)(void*, const wchar_t*);
using TMediaInfoClose = void (*)(void*);
using TMediaInfoInform = const wchar_t* (*)(void*, std::size_t);
using TMediaInfoGetI = const wchar_t* (*)(void*, int, std::size_t, std::size_t, int);
using TMediaInfoGet = const wchar_t* (*)(void*, int, std::size_t, const wchar_t*, int, int);
using TMediaInfoOption = const wchar_t* (*)(void*, const wchar_t*, const wchar_t*);
using TMediaInfoStateGet = std::size_t (*)(void*);
using TMediaInfoCountGet = std::size_t (*)(void*, int, std::size_t);

using TMediaInfoANew = void* (*)();
using TMediaInfoADelete = void (*)(void*);
using TMediaInfoAOpen = std::size_t (*)(void*, const char*);
using TMediaInfoAClose = void (*)(void*);
using TMediaInfoAInform = const char* (*)(void*, std::size_t);
using TMediaInfoAGetI = const char* (*)(void*, int, std::size_t, std::size_t, int);
using TMediaInfoAGet = const char* (*)(void*, int, std::size_t, const char*, int, int);
using TMediaInfoAOption = const char* (*)(void*, const char*, const char*);
using TMediaInfoAStateGet = std::size_t (*)(void*);
using TMediaInfoACountGet = std::size_t (*)(void*, int, std::size_t);

// The entry-point slots: null until bound, and null for a name the loaded
// library does not export.
extern TMediaInfoNew MediaInfo_New;
extern TMediaInfoDelete MediaInfo_Delete;
extern TMediaInfoOpen MediaInfo_Open;
extern TMediaInfoClose MediaInfo_Close;
extern TMediaInfoInform MediaInfo_Inform;
extern TMediaInfoGetI MediaInfo_GetI;
extern TMediaInfoGet MediaInfo_Get;
extern TMediaInfoOption MediaInfo_Option;
extern TMediaInfoStateGet MediaInfo_State_Get;
extern TMediaInfoCountGet MediaInfo_Count_Get;
extern TMediaInfoANew MediaInfoA_New;
extern TMediaInfoADelete MediaInfoA_Delete;
extern TMediaInfoAOpen MediaInfoA_Open;
extern TMediaInfoAClose MediaInfoA_Close;
extern TMediaInfoAInform MediaInfoA_Inform;
extern TMediaInfoAGetI MediaInfoA_GetI;
extern TMediaInfoAGet MediaInfoA_Get;
extern TMediaInfoAOption MediaInfoA_Option;
extern TMediaInfoAStateGet MediaInfoA_State_Get;
extern TMediaInfoACountGet MediaInfoA_Count_Get;

// Loads the library file at exactly this path (once; a later call keeps the
// loaded library) and binds every entry point. False when the file cannot be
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
