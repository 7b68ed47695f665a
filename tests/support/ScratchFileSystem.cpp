/*
 * Makes a file system in an image file, mounts it through a loop device in a new folder under
 * /tmp, and lets tests measure its space, flush it, shut it down and mount it again. Mount returns
 * an object only once the mount has succeeded; its destructor unmounts and then deletes the
 * folder. The mounted_ flag links these steps, as it decides whether the destructor has to unmount
 * first. A separate function measures how much of a file shares its disk blocks.
 */
#include "support/ScratchFileSystem.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/TestSupport.h"

namespace test {

std::unique_ptr<TScratchFileSystem> TScratchFileSystem::Mount(const std::string& kind, std::string& why_not,
                                                              int megabytes) {
    if (geteuid() != 0) {
        why_not = "mounting a loop device needs root";
        return nullptr;
    }
    const std::string mkfs = "mkfs." + kind;
    if (!HaveTool(mkfs)) {
        why_not = mkfs + " is not installed";
        return nullptr;
    }
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/inkstamp-fs-XXXXXX";
    if (!mkdtemp(pattern)) {
        why_not = "cannot make a folder under /tmp";
        return nullptr;
    }
    std::unique_ptr<TScratchFileSystem> fs(new TScratchFileSystem());
    fs->folder_ = pattern;
    fs->root_ = fs->folder_ + "/mnt";
    const std::string image = fs->folder_ + "/image";
    int status = 0;
    // The commands are joined by &&, so the first failure stops the rest and gives the status.
    // Forcing is spelled -F for the ext kinds and -f for the others: "ext4" gets -F, "xfs" gets
    // -f.
    const std::string out =
        Shell("truncate -s " + std::to_string(megabytes) + "M " + Quote(image) + " && mkdir " + Quote(fs->root_) +
                  " && " + mkfs + (kind.rfind("ext", 0) == 0 ? " -q -F " : " -q -f ") + Quote(image) +
                  " 2>&1 && mount -o loop " + Quote(image) + " " + Quote(fs->root_) + " 2>&1",
              &status);
    if (status != 0) {
        why_not = "cannot make or mount it: " + out;
        return nullptr;  // the destructor removes the folder
    }
    fs->mounted_ = true;
    return fs;
}

TScratchFileSystem::~TScratchFileSystem() {
    if (mounted_) {
        int status = 0;
        Shell("umount " + Quote(root_) + " 2>/dev/null", &status);
        // A lazy unmount detaches the folder even while something still uses the file system.
        if (status != 0) Shell("umount -l " + Quote(root_) + " 2>/dev/null", &status);
        if (status != 0) return;  // never remove files through a mount that stayed
    }
    std::error_code ec;
    // The error_code form reports a failure without throwing, which matters in a destructor.
    std::filesystem::remove_all(folder_, ec);
}

std::int64_t TScratchFileSystem::FreeBytes() const {
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Flushing first lets delayed writes claim their blocks, so that the count below includes
        // them.
        syncfs(fd);
        ::close(fd);
    }
    struct statvfs st {};
    if (statvfs(root_.c_str(), &st) != 0) return -1;
    // Blocks open to ordinary users times the block unit: 1000 blocks of 4096 bytes give 4096000.
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

bool TScratchFileSystem::PutOnDisk(const std::string& path) const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0 && syncfs(fd) == 0;
    // The close comes first in the condition so that it also happens after a failed flush.
    return ::close(fd) == 0 && flushed;
}

bool TScratchFileSystem::CutPower(std::string& why_not) const {
    int status = 0;
    // Without its -f option the XFS shutdown does not flush the log first, so changes not yet on
    // disk are lost, as in a power cut. The file system stays mounted, but unusable until Remount.
    const std::string out = Shell("xfs_io -x -c shutdown " + Quote(root_) + " 2>&1", &status);
    if (status != 0) why_not = "xfs_io shutdown failed: " + out;
    return status == 0;
}

bool TScratchFileSystem::Remount(std::string& why_not) {
    int status = 0;
    std::string out = Shell("umount " + Quote(root_) + " 2>&1", &status);
    if (status != 0) {
        why_not = "cannot unmount: " + out;
        return false;
    }
    // Cleared between the two commands: if the second mount fails, the destructor has nothing to
    // unmount and just removes the folder.
    mounted_ = false;
    out = Shell("mount -o loop " + Quote(folder_ + "/image") + " " + Quote(root_) + " 2>&1", &status);
    if (status != 0) {
        why_not = "cannot mount again: " + out;
        return false;
    }
    mounted_ = true;
    return true;
}

std::int64_t SharedBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    constexpr unsigned kExtents = 256;
    // The kernel fills in a header followed directly by the extent records, so one buffer holds
    // both.
    std::vector<std::uint8_t> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    std::int64_t shared = 0;
    std::uint64_t start = 0;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        // Has the kernel write the file out first, so that new data already has its place on disk.
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            ::close(fd);
            return -1;
        }
        // Nothing is mapped from start onwards, as in an empty file or one that ends in a hole.
        if (map->fm_mapped_extents == 0) break;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += static_cast<std::int64_t>(extent.fe_length);
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
            // The next request begins where this extent ends: one at 8192 of length 4096 gives
            // 12288. A file of 600 extents thus takes three rounds, of 256, 256 and 88.
            start = extent.fe_logical + extent.fe_length;
        }
        if (last) break;
    }
    ::close(fd);
    return shared;
}

}  // namespace test
