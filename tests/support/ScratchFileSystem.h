// A small file system of a given kind (xfs, btrfs) made in an image file and
// mounted on a loop device, for tests of what such file systems do
// differently, such as sharing blocks between files. It needs root, the
// kind's mkfs tool and loop devices; where any of them is missing, Mount
// says why and the test skips with that reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace test {

class TScratchFileSystem {
public:
    // Null, with the reason in why_not, where the file system cannot be made
    // or mounted here.
    static std::unique_ptr<TScratchFileSystem> Mount(const std::string& kind, std::string& why_not,
                                                     int megabytes = 2048);
    // Unmounts and removes the image with everything in it.
    ~TScratchFileSystem();
    TScratchFileSystem(const TScratchFileSystem&) = delete;
    TScratchFileSystem& operator=(const TScratchFileSystem&) = delete;

    const std::string& Root() const { return root_; }
    std::string operator/(const std::string& name) const { return root_ + "/" + name; }
    // Free bytes once everything written so far is on the disk.
    std::int64_t FreeBytes() const;
    // Flushes the file and then the whole file system to the disk, so that
    // a power cut after this keeps it (true when both flushes succeed).
    bool PutOnDisk(const std::string& path) const;
    // A power cut as the disk sees it, on XFS: the file system stops at once
    // and drops what its log has not written yet (xfs_io shutdown without
    // -f); every later call on it fails until Remount. False, with the
    // reason, when xfs_io refuses.
    bool CutPower(std::string& why_not) const;
    // Unmounts the image and mounts it again, as the start after a power cut
    // does (XFS replays its log then). Files must no longer be open on it.
    // False, with the reason, when either step fails.
    bool Remount(std::string& why_not);

private:
    TScratchFileSystem() = default;
    std::string folder_;  // holds the image and the mount point
    std::string root_;    // the mount point
    bool mounted_ = false;
};

// Bytes of the file that lie in extents the file system marks as shared
// with another file (FIEMAP); -1 where the file system cannot tell.
std::int64_t SharedBytes(const std::string& path);

// Skips the test (GTEST_SKIP) with the reason when the file system cannot be
// mounted here; otherwise fs holds it.
#define MOUNT_SCRATCH_OR_SKIP(fs, kind)                                    \
    std::string why_not_##fs;                                              \
    const auto fs = ::test::TScratchFileSystem::Mount(kind, why_not_##fs); \
    if (!fs) GTEST_SKIP() << "no " << (kind) << " file system here: " << why_not_##fs

}  // namespace test
