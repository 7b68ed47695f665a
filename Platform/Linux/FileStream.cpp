#include "Platform/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/SharedBlocks.h"

namespace Platform {

namespace {

constexpr const char* kInUseText = "The file is in use by another process.";

// Takes the advisory lock of the mode; false when another holder has it.
bool TakeLock(int fd, FileOpenMode mode) {
    const int kind = mode == FileOpenMode::Read || mode == FileOpenMode::ReadBeside ? LOCK_SH : LOCK_EX;
    if (flock(fd, kind | LOCK_NB) == 0) return true;
    // File systems without flock support cannot hold anyone back.
    return errno != EWOULDBLOCK;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, FileOpenMode mode) : path_(path) {
    const bool create = mode == FileOpenMode::Create;
    const char* verb = create ? "Cannot create" : "Cannot open";
    auto fail = [&](int err) -> void {
        if (handle_ >= 0) ::close(handle_);
        handle_ = -1;
        const std::string message = FileErrorMessage(verb, path, err);
        if (create) throw EFCreateError(message);
        throw EFOpenError(message);
    };
    // Non-blocking, so that opening a pipe cannot wait for a writer; only
    // regular files are taken.
    const bool read_only = mode == FileOpenMode::Read || mode == FileOpenMode::ReadBeside;
    int flags = O_CLOEXEC | O_NONBLOCK | (read_only ? O_RDONLY : O_RDWR);
    if (create) flags |= O_CREAT;
    handle_ = ::open(path.c_str(), flags, 0666);
    if (handle_ < 0) fail(errno);
    struct stat st {};
    if (fstat(handle_, &st) != 0) fail(errno);
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    if (!S_ISREG(st.st_mode)) fail(ENXIO);
    fcntl(handle_, F_SETFL, fcntl(handle_, F_GETFL) & ~O_NONBLOCK);
    if (!TakeLock(handle_, mode)) {
        ::close(handle_);
        handle_ = -1;
        const std::string message = std::string(verb) + " file \"" + ExpandFileName(path) + "\". " + kInUseText;
        if (create) throw EFCreateError(message);
        throw EFileInUse(message);
    }
    if (create && ftruncate(handle_, 0) != 0) fail(errno);
}

TFileStream::TFileStream(int fd, std::string path) : handle_(fd), path_(std::move(path)) {}

TFileStream::~TFileStream() { Close(); }

void TFileStream::Close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = kNoFileHandle;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(handle_, buffer, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw EReadFailed("Stream read error: " + SystemErrorText(errno));
    }
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t put = ::write(handle_, buffer, count);
        if (put >= 0) return static_cast<std::size_t>(put);
        if (errno != EINTR) return 0;
    }
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(handle_, offset, whence);
    if (at < 0) throw EStreamError("Seek error: " + SystemErrorText(errno));
    return at;
}

std::int64_t TFileStream::Size() {
    struct stat st {};
    if (fstat(handle_, &st) != 0) throw EStreamError("Cannot read file size: " + SystemErrorText(errno));
    return st.st_size;
}

void TFileStream::SetSize(std::int64_t size) {
    if (ftruncate(handle_, size) != 0) throw EWriteError("Cannot set file size: " + SystemErrorText(errno));
    if (Position() > size) Seek(size, SeekOrigin::Begin);
}

void TFileStream::Flush() {
    if (fsync(handle_) != 0) throw EWriteError("Cannot flush file: " + SystemErrorText(errno));
}

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;         // the fallback's buffer
constexpr std::int64_t kCopyStep = 8 * kCopyBlock;  // most bytes per call

// Moves up to want bytes inside the kernel. Returns the bytes moved (0 at
// the end of the source), or -1 when the kernel cannot copy between these
// two files, so that the caller falls back to copying through a buffer.
ssize_t KernelCopy(int in, off_t& in_at, int out, off_t& out_at, std::size_t want) {
    for (;;) {
        const ssize_t moved = copy_file_range(in, &in_at, out, &out_at, want, 0);
        if (moved >= 0) return moved;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) return -1;
        throw EWriteError("Stream write error: " + SystemErrorText(errno));
    }
}

// Reads up to want bytes (at most one buffer) and writes them all. Returns
// the bytes moved, 0 at the end of the source.
ssize_t BufferCopy(int in, off_t& in_at, int out, off_t& out_at, std::size_t want, std::unique_ptr<char[]>& buffer) {
    if (!buffer) buffer.reset(new char[kCopyBlock]);
    ssize_t got = -1;
    do got = pread(in, buffer.get(), std::min(want, kCopyBlock), in_at);
    while (got < 0 && errno == EINTR);
    if (got < 0) throw EReadFailed("Stream read error: " + SystemErrorText(errno));
    for (ssize_t done = 0; done < got;) {
        const ssize_t put = pwrite(out, buffer.get() + done, static_cast<std::size_t>(got - done), out_at + done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw EWriteError("Stream write error: " + SystemErrorText(errno));
        done += put;
    }
    in_at += got;
    out_at += got;
    return got;
}

// How many bytes the next call moves. When both offsets lie equally far
// into a block, the step stops at the next block boundary, so that every
// later step covers whole blocks, which a file system that shares extents
// then shares instead of copying.
std::size_t NextStep(off_t in_at, off_t out_at, std::int64_t count, std::int64_t block) {
    std::int64_t step = std::min(count, kCopyStep);
    const std::int64_t into_block = in_at % block;
    if (block > 1 && into_block != 0 && into_block == out_at % block) step = std::min(step, block - into_block);
    return static_cast<std::size_t>(step);
}

}  // namespace

void CopyBetweenFiles(TFileStream& source, TFileStream& target, std::int64_t count) {
    if (count <= 0) return;
    off_t in_at = source.Position();
    off_t out_at = target.Position();
    const std::int64_t block = FileBlockSize(target.Handle());
    bool kernel = true;
    std::unique_ptr<char[]> buffer;
    while (count > 0) {
        const std::size_t want = NextStep(in_at, out_at, count, block);
        ssize_t moved = kernel ? KernelCopy(source.Handle(), in_at, target.Handle(), out_at, want) : -1;
        if (moved < 0) {
            kernel = false;
            moved = BufferCopy(source.Handle(), in_at, target.Handle(), out_at, want, buffer);
        }
        if (moved == 0) throw EReadError("Stream read error: the file ends before the bytes to copy");
        count -= moved;
        // Start writing the copied bytes to the disk now, so that the
        // flush that follows a copy waits for less (it still makes them
        // durable; this only starts the writing earlier).
        sync_file_range(target.Handle(), out_at - moved, moved, SYNC_FILE_RANGE_WRITE);
    }
    source.Seek(in_at, SeekOrigin::Begin);
    target.Seek(out_at, SeekOrigin::Begin);
}

}  // namespace Platform
