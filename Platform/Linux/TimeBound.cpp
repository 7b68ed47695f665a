#include "Platform/TimeBound.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

namespace {

// Writes every byte, going on after an interruption; false on any other
// failure.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

[[noreturn]] void RunChild(int fd, pid_t parent, const std::function<std::string()>& work) {
    // A caller that is killed itself takes the child with it, so no work
    // caught in a loop outlives the run.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    int code = 1;
    try {
        code = WriteAll(fd, work()) ? 0 : 1;
    } catch (const std::exception&) {
    }
    ::_exit(code);
}

int WaitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

enum class TPipeEnd { Closed, Deadline, Broken };

// Reads the pipe until the child closes it (by ending), the deadline passes
// or a read fails.
TPipeEnd ReadUntil(int fd, std::chrono::steady_clock::time_point deadline, std::string& text) {
    char block[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return TPipeEnd::Deadline;
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60 * 60 * 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return TPipeEnd::Broken;
        if (ready == 0) continue;  // the deadline is checked above
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return TPipeEnd::Broken;
        if (got == 0) return TPipeEnd::Closed;
        text.append(block, static_cast<std::size_t>(got));
    }
}

}  // namespace

TBoundedAnswer RunWithTimeLimit(std::function<std::string()> work, std::chrono::milliseconds limit) {
    TBoundedAnswer answer;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return answer;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return answer;
    }
    if (child == 0) {
        ::close(fds[0]);
        RunChild(fds[1], parent, work);
    }
    ::close(fds[1]);
    std::string text;
    const TPipeEnd end = ReadUntil(fds[0], deadline, text);
    ::close(fds[0]);
    if (end != TPipeEnd::Closed) {
        ::kill(child, SIGKILL);
        WaitFor(child);
        if (end == TPipeEnd::Deadline) answer.End = TBoundedEnd::TimedOut;
        return answer;
    }
    const int status = WaitFor(child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        answer.End = TBoundedEnd::Answered;
        answer.Text = std::move(text);
    }
    return answer;
}

// The child is always gone when RunWithTimeLimit returns.
int EndRun(int exit_code) { return exit_code; }

}  // namespace Platform
