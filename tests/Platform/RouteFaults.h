// Faults the save route's tests inject into the system calls it makes:
// this test program defines rename and fsync itself, so that a test can make
// the next ones fail while every other call goes to the kernel.
#pragma once

namespace routefaults {

// While set, rename fails with EIO.
extern bool FailRename;
// The fsync calls still to pass before every later one fails with EIO; -1:
// none fails.
extern int FsyncsBeforeFailure;

// Sets a fault for the life of the object.
class TFault {
public:
    explicit TFault(bool fail_rename, int fsyncs_before_failure = -1) {
        FailRename = fail_rename;
        FsyncsBeforeFailure = fsyncs_before_failure;
    }
    ~TFault() {
        FailRename = false;
        FsyncsBeforeFailure = -1;
    }
    TFault(const TFault&) = delete;
    TFault& operator=(const TFault&) = delete;
};

}  // namespace routefaults
