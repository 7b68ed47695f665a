// Faults the save route's tests inject into the system calls it makes:
// this test program defines rename, fsync and fallocate itself, so that a
// test can make the next ones fail while every other call goes to the
// kernel.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace routefaults {

// While set, rename fails with EIO.
extern bool FailRename;
// The fsync calls still to pass before every later one fails with EIO; -1:
// none fails.
extern int FsyncsBeforeFailure;
// While set, fallocate fails with ENOSPC.
extern bool FailReserve;

// Sets a fault for the life of the object.
class TFault {
public:
    explicit TFault(bool fail_rename, int fsyncs_before_failure = -1, bool fail_reserve = false) {
        FailRename = fail_rename;
        FsyncsBeforeFailure = fsyncs_before_failure;
        FailReserve = fail_reserve;
    }
    ~TFault() {
        FailRename = false;
        FsyncsBeforeFailure = -1;
        FailReserve = false;
    }
    TFault(const TFault&) = delete;
    TFault& operator=(const TFault&) = delete;
};

// Limits the size of the files this process writes for the life of the
// object: a write past the limit fails, as on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t limit) : old_handler_(signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limited = before_;
        limited.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        signal(SIGXFSZ, old_handler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit before_{};
    sighandler_t old_handler_;
};

}  // namespace routefaults
