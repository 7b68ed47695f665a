/*
 * Finds out by trial whether two files can share disk blocks: SharedBlockSize clones one block
 * into the new file, then empties it again. A result of 0 means no sharing.
 */
#include "Platform/SharedBlocks.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Exceptions.h"

namespace Platform {

std::int64_t FileBlockSize(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_blksize <= 0) return 1;
    return st.st_blksize;
}

std::int64_t SharedBlockSize(int old_fd, int new_fd) {
    const std::int64_t block = FileBlockSize(new_fd);
    struct stat old_st {};
    struct stat new_st {};
    // The new file must be empty, since the probe writes at its start and the truncation drops
    // everything. With 4096-byte blocks, an old file of 4000 bytes gives 0.
    if (block <= 1 || fstat(old_fd, &old_st) != 0 || fstat(new_fd, &new_st) != 0 || new_st.st_size != 0 ||
        old_st.st_size < block)
        return 0;
    file_clone_range probe{};
    probe.src_fd = old_fd;
    probe.src_offset = 0;
    probe.src_length = static_cast<std::uint64_t>(block);
    probe.dest_offset = 0;
    if (ioctl(new_fd, FICLONERANGE, &probe) != 0) return 0;
    // The probe's block goes again; the caller starts on an empty file.
    if (ftruncate(new_fd, 0) != 0 || lseek(new_fd, 0, SEEK_SET) != 0)
        throw EWriteError("Cannot set file size: " + SystemErrorText(errno));
    return block;
}

}  // namespace Platform
