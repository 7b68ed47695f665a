#include "RouteFaults.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace routefaults {

bool FailRename = false;
int FsyncsBeforeFailure = -1;
bool FailReserve = false;

}  // namespace routefaults

// Calls of this program (the platform library is linked into it) reach these
// instead of the C library's.
extern "C" int rename(const char* from, const char* to) {
    if (routefaults::FailRename) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" int fsync(int fd) {
    if (routefaults::FsyncsBeforeFailure == 0) {
        errno = EIO;
        return -1;
    }
    if (routefaults::FsyncsBeforeFailure > 0) --routefaults::FsyncsBeforeFailure;
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (routefaults::FailReserve) {
        errno = ENOSPC;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fallocate, fd, mode, offset, length));
}
