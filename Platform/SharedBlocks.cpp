#include "Platform/SharedBlocks.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::int64_t FileBlockSize(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_blksize <= 0) return 1;
    return st.st_blksize;
}

std::int64_t SharedBlockSize(TFileStream& old_file, TFileStream& new_file) {
    const std::int64_t block = FileBlockSize(new_file.Handle());
    if (block <= 1 || new_file.Size() != 0 || old_file.Size() < block) return 0;
    file_clone_range probe{};
    probe.src_fd = old_file.Handle();
    probe.src_offset = 0;
    probe.src_length = static_cast<std::uint64_t>(block);
    probe.dest_offset = 0;
    if (ioctl(new_file.Handle(), FICLONERANGE, &probe) != 0) return 0;
    // The probe's block goes again; the caller starts on an empty file.
    new_file.SetSize(0);
    new_file.SetPosition(0);
    return block;
}

std::int64_t PaddingToShareBlocks(std::int64_t shift, std::int64_t block) {
    if (block <= 1) return 0;
    return ((-shift) % block + block) % block;
}

}  // namespace Platform
