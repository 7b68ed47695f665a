#include "MediaInfoDll.h"

#include <clocale>
#include <memory>

#include "Platform/FileSystem.h"
#include "Platform/SharedLibrary.h"
#include "Platform/TextEncoding.h"
#include "Platform/WideText.h"

namespace Lumafetch {

TMediaInfoNew MediaInfo_New = nullptr;
TMediaInfoDelete MediaInfo_Delete = nullptr;
TMediaInfoOpen MediaInfo_Open = nullptr;
TMediaInfoClose MediaInfo_Close = nullptr;
TMediaInfoGet MediaInfo_Get = nullptr;
TMediaInfoOption MediaInfo_Option = nullptr;

namespace {

// The loaded library. Deliberately never released: the library stays loaded
// until the process ends.
Platform::TSharedLibrary* g_library = nullptr;

template <typename TEntryPoint>
bool BindEntryPoint(const char* name, TEntryPoint& slot) {
    void* address = g_library->Symbol(name);
    slot = reinterpret_cast<TEntryPoint>(address);
    return address != nullptr;
}

// The library's wide text (the C library's wchar_t) as UTF-8; a null answer
// is empty.
std::string TextFromMediaInfo(const wchar_t* text) { return text ? Platform::Utf8FromWide(text) : std::string(); }

// Closes and deletes a MediaInfo handle on every way out of the query.
class TMediaInfoHandle {
public:
    TMediaInfoHandle() : handle_(MediaInfo_New()) {}
    ~TMediaInfoHandle() {
        if (!handle_) return;
        MediaInfo_Close(handle_);
        MediaInfo_Delete(handle_);
    }
    TMediaInfoHandle(const TMediaInfoHandle&) = delete;
    TMediaInfoHandle& operator=(const TMediaInfoHandle&) = delete;
    void* Get() const { return handle_; }

private:
    void* handle_;
};

}  // namespace

bool BindMediaInfo(const std::string& library_path) {
    if (!g_library) {
        g_library = Platform::TSharedLibrary::Load(library_path).release();
        if (!g_library) return false;
#ifndef _WIN32
        // MediaInfo turns the wide-text path back into the bytes of a file
        // name with the C library's character type; our text is UTF-8, so
        // without this a path outside ASCII names no file. (On Windows it
        // opens files by their UTF-16 names.)
        if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
#endif
    }
    // A name the library does not export leaves its slot null.
    BindEntryPoint("MediaInfo_New", MediaInfo_New);
    BindEntryPoint("MediaInfo_Delete", MediaInfo_Delete);
    BindEntryPoint("MediaInfo_Open", MediaInfo_Open);
    BindEntryPoint("MediaInfo_Close", MediaInfo_Close);
    BindEntryPoint("MediaInfo_Get", MediaInfo_Get);
    BindEntryPoint("MediaInfo_Option", MediaInfo_Option);
    return true;
}

bool CoverQueryBound() {
    return MediaInfo_New && MediaInfo_Open && MediaInfo_Option && MediaInfo_Get && MediaInfo_Close && MediaInfo_Delete;
}

std::string GetCoverData(const std::string& source_path) {
    if (!CoverQueryBound()) return {};
    if (!Platform::FileExists(source_path)) return {};
    TMediaInfoHandle info;
    if (!info.Get()) return {};
    // Without this option MediaInfo leaves "Cover_Data" empty.
    MediaInfo_Option(info.Get(), L"Cover_Data", L"base64");
    MediaInfo_Open(info.Get(), Platform::WideSystemPath(source_path).c_str());
    MediaInfo_Option(nullptr, L"Complete", L"1");
    return TextFromMediaInfo(MediaInfo_Get(info.Get(), MediaInfo_Stream_General, 0, L"Cover_Data", MediaInfo_Info_Text,
                                           MediaInfo_Info_Name));
}

}  // namespace Lumafetch
