// Work that may never end (a library's parser caught in a loop on a bad
// file), run apart from the caller under a time limit, so that the caller
// goes on whatever the work does.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Platform {

enum class TBoundedEnd {
    Answered,  // the work ended and gave its text
    TimedOut,  // the limit passed first; the work was stopped or left behind
    Failed,    // the work could not be started apart, threw, or died
};

struct TBoundedAnswer {
    TBoundedEnd End = TBoundedEnd::Failed;
    std::string Text;  // the work's text when Answered
};

// Runs work apart from the caller and waits at most limit for its text.
// The work must not print or write files, and must not rely on anything it
// changes being seen by the caller: only its text comes back.
//
// Linux: in a child process (fork); the text comes through a pipe, read as
// it comes. On time-out the child is killed (SIGKILL) and reaped; a child
// that dies (a crash inside the work) is Failed, and the caller lives on.
// The child ends with _exit, so nothing of the caller's exit runs twice.
//
// Windows: on a thread of its own (the system has no fork, and a thread
// costs no second start of the program). A thread cannot be stopped safely,
// so on time-out it is left running, and the process must then end through
// EndRun, which ends it at once.
TBoundedAnswer RunWithTimeLimit(std::function<std::string()> work, std::chrono::milliseconds limit);

// The last call of a program that used RunWithTimeLimit: returns exit_code
// when no work was left running. When work was left behind (Windows), the
// console is flushed and the process ends here with exit_code
// (TerminateProcess), so that no exit routine of the program or of a
// library runs beside the abandoned thread.
int EndRun(int exit_code);

}  // namespace Platform
