// Faults the save route's tests inject into the system calls it makes:
// this test program defines rename, fsync and fallocate itself, so that a
// test can make the next ones fail while every other call goes to the
// kernel.
#pragma once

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

}  // namespace routefaults
