/* A stand-in for MediaInfo.dll with the six entry points lumafetch calls.
   Each call is appended as one UTF-16 line to the file named by the
   environment variable FAKE_MEDIAINFO_LOG (the call "Open" with the path it
   received); the answer for "Cover_Data" is the UTF-16 text of the variable
   FAKE_MEDIAINFO_COVER, or empty text when it is not set. */
#include <stddef.h>
#include <wchar.h>
#include <windows.h>

static int instance;
static wchar_t answer[4096];

static void Append(HANDLE log, const wchar_t* text) {
    DWORD written = 0;
    WriteFile(log, text, (DWORD)(wcslen(text) * sizeof(wchar_t)), &written, NULL);
}

static void Log(const wchar_t* call, const wchar_t* argument) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"FAKE_MEDIAINFO_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (log == INVALID_HANDLE_VALUE) return;
    Append(log, call);
    if (argument) {
        Append(log, L" ");
        Append(log, argument);
    }
    Append(log, L"\n");
    CloseHandle(log);
}

__declspec(dllexport) void* MediaInfo_New(void) {
    Log(L"New", NULL);
    return &instance;
}
__declspec(dllexport) void MediaInfo_Delete(void* handle) { Log(handle == &instance ? L"Delete" : L"Delete?", NULL); }
__declspec(dllexport) size_t MediaInfo_Open(void* handle, const wchar_t* path) {
    Log(handle == &instance ? L"Open" : L"Open?", path);
    return 1;
}
__declspec(dllexport) void MediaInfo_Close(void* handle) { Log(handle == &instance ? L"Close" : L"Close?", NULL); }
__declspec(dllexport) const wchar_t* MediaInfo_Option(void* handle, const wchar_t* name, const wchar_t* value) {
    (void)handle;
    (void)value;
    Log(L"Option", name);
    return L"";
}
__declspec(dllexport) const wchar_t* MediaInfo_Get(void* handle, int stream, size_t number, const wchar_t* field,
                                                   int info, int search) {
    (void)stream;
    (void)number;
    (void)info;
    (void)search;
    Log(handle == &instance ? L"Get" : L"Get?", field);
    const DWORD length = GetEnvironmentVariableW(L"FAKE_MEDIAINFO_COVER", answer, sizeof answer / sizeof answer[0]);
    if (length == 0 || length >= sizeof answer / sizeof answer[0]) answer[0] = 0;
    return answer;
}
