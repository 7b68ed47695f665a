/* A stand-in for the MediaInfo library with the six entry points lumafetch
   calls. Every call is appended to the file named by FAKE_MEDIAINFO_LOG; the
   answer for "Cover_Data" is the text of FAKE_MEDIAINFO_COVER. Built with
   -DWITHOUT_OPTION it lacks MediaInfo_Option. FAKE_MEDIAINFO_OPEN=hang makes
   MediaInfo_Open log "Hang PID" and never return, as the real library does
   on some damaged files; =crash makes it die of a segmentation fault. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

static int instance;
static wchar_t answer[4096];

static void Log(const char* format, const wchar_t* a, const wchar_t* b) {
    const char* path = getenv("FAKE_MEDIAINFO_LOG");
    FILE* log = path ? fopen(path, "a") : NULL;
    if (!log) return;
    fprintf(log, format, a ? a : L"(null)", b ? b : L"(null)");
    fputc('\n', log);
    fclose(log);
}

void* MediaInfo_New(void) {
    Log("New", NULL, NULL);
    return &instance;
}
void MediaInfo_Delete(void* handle) { Log(handle == &instance ? "Delete" : "Delete?", NULL, NULL); }
size_t MediaInfo_Open(void* handle, const wchar_t* path) {
    Log(handle == &instance ? "Open %ls" : "Open? %ls", path, NULL);
    const char* mode = getenv("FAKE_MEDIAINFO_OPEN");
    if (mode && strcmp(mode, "hang") == 0) {
        char line[64];
        snprintf(line, sizeof line, "Hang %ld", (long)getpid());
        Log(line, NULL, NULL);
        for (;;) pause();
    }
    if (mode && strcmp(mode, "crash") == 0) raise(SIGSEGV);
    return 1;
}
void MediaInfo_Close(void* handle) { Log(handle == &instance ? "Close" : "Close?", NULL, NULL); }
#ifndef WITHOUT_OPTION
const wchar_t* MediaInfo_Option(void* handle, const wchar_t* name, const wchar_t* value) {
    Log(handle ? "Option handle %ls=%ls" : "Option null %ls=%ls", name, value);
    return L"";
}
#endif
const wchar_t* MediaInfo_Get(void* handle, int stream, size_t number, const wchar_t* field, int info, int search) {
    char line[64];
    snprintf(line, sizeof line, "Get %%ls %d %zu %d %d%s", stream, number, info, search,
             handle == &instance ? "" : "?");
    Log(line, field, NULL);
    const char* cover = getenv("FAKE_MEDIAINFO_COVER");
    answer[0] = 0;
    if (cover) mbstowcs(answer, cover, sizeof answer / sizeof answer[0] - 1);
    return answer;
}
