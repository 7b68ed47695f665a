#include "Platform/TimeBound.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "Platform/Console.h"

namespace Platform {

namespace {

// What the thread and the caller share. It belongs to the thread once the
// caller stops waiting, and is then never freed: the process ends first.
struct TWork {
    std::function<std::string()> Work;
    std::string Text;
    bool Threw = false;
};

DWORD WINAPI RunWork(void* parameter) {
    auto* work = static_cast<TWork*>(parameter);
    try {
        work->Text = work->Work();
    } catch (const std::exception&) {
        work->Threw = true;
    }
    return 0;
}

// Set once a thread is left running; read by EndRun on the same thread that
// set it.
bool g_work_left = false;

}  // namespace

TBoundedAnswer RunWithTimeLimit(std::function<std::string()> work, std::chrono::milliseconds limit) {
    TBoundedAnswer answer;
    auto* shared = new TWork{std::move(work), {}, false};
    HANDLE thread = ::CreateThread(nullptr, 0, RunWork, shared, 0, nullptr);
    if (!thread) {
        delete shared;
        return answer;
    }
    // INFINITE is 0xFFFFFFFF: a limit stays below it.
    const auto wait = static_cast<DWORD>(std::clamp<std::int64_t>(limit.count(), 0, 0xFFFFFFFE));
    const DWORD waited = ::WaitForSingleObject(thread, wait);
    ::CloseHandle(thread);
    if (waited != WAIT_OBJECT_0) {
        g_work_left = true;
        if (waited == WAIT_TIMEOUT) answer.End = TBoundedEnd::TimedOut;
        return answer;
    }
    if (!shared->Threw) {
        answer.End = TBoundedEnd::Answered;
        answer.Text = std::move(shared->Text);
    }
    delete shared;
    return answer;
}

int EndRun(int exit_code) {
    if (!g_work_left) return exit_code;
    FlushConsole();
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exit_code));
    return exit_code;  // not reached
}

}  // namespace Platform
