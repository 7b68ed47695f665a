#include "FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "Exceptions.h"
#include "FileSystem.h"

namespace Platform {

namespace {

constexpr const char* kInUseText = "The file is in use by another process.";

// Takes the advisory lock of the mode; false when another holder has it.
bool TakeLock(int fd, FileOpenMode mode) {
    const int kind = mode == FileOpenMode::Read ? LOCK_SH : LOCK_EX;
    if (flock(fd, kind | LOCK_NB) == 0) return true;
    // File systems without flock support cannot hold anyone back.
    return errno != EWOULDBLOCK;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, FileOpenMode mode) : path_(path) {
    const bool create = mode == FileOpenMode::Create;
    const char* verb = create ? "Cannot create" : "Cannot open";
    auto fail = [&](int err) -> void {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        const std::string message = FileErrorMessage(verb, path, err);
        if (create) throw EFCreateError(message);
        throw EFOpenError(message);
    };
    // Non-blocking, so that opening a pipe cannot wait for a writer; only
    // regular files are taken.
    int flags = O_CLOEXEC | O_NONBLOCK | (mode == FileOpenMode::Read ? O_RDONLY : O_RDWR);
    if (create) flags |= O_CREAT;
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) fail(errno);
    struct stat st {};
    if (fstat(fd_, &st) != 0) fail(errno);
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    if (!S_ISREG(st.st_mode)) fail(ENXIO);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    if (!TakeLock(fd_, mode)) {
        ::close(fd_);
        fd_ = -1;
        const std::string message = std::string(verb) + " file \"" + ExpandFileName(path) + "\". " + kInUseText;
        if (create) throw EFCreateError(message);
        throw EFileInUse(message);
    }
    if (create && ftruncate(fd_, 0) != 0) fail(errno);
}

TFileStream::TFileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;
    }
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t put = ::write(fd_, buffer, count);
        if (put >= 0) return static_cast<std::size_t>(put);
        if (errno != EINTR) return 0;
    }
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, offset, whence);
    if (at < 0) throw EStreamError("Seek error: " + SystemErrorText(errno));
    return at;
}

std::int64_t TFileStream::Size() {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throw EStreamError("Cannot read file size: " + SystemErrorText(errno));
    return st.st_size;
}

void TFileStream::SetSize(std::int64_t size) {
    if (ftruncate(fd_, size) != 0) throw EWriteError("Cannot set file size: " + SystemErrorText(errno));
    if (Position() > size) Seek(size, SeekOrigin::Begin);
}

void TFileStream::Flush() {
    if (fsync(fd_) != 0) throw EWriteError("Cannot flush file: " + SystemErrorText(errno));
}

void CopyBetweenFiles(TFileStream& source, TFileStream& target, std::int64_t count) {
    if (count <= 0) return;
    off_t in_at = source.Position();
    off_t out_at = target.Position();
    bool kernel = true;
    std::unique_ptr<char[]> block;
    constexpr std::size_t kBlock = 1 << 20;
    while (count > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count, kBlock * 8));
        ssize_t moved = -1;
        if (kernel) {
            moved = copy_file_range(source.Handle(), &in_at, target.Handle(), &out_at, want, 0);
            if (moved < 0) {
                if (errno == EINTR) continue;
                if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF)
                    throw EWriteError("Stream write error: " + SystemErrorText(errno));
                kernel = false;  // fall back to the block copy below
            }
        }
        if (!kernel) {
            if (!block) block.reset(new char[kBlock]);
            const ssize_t got = pread(source.Handle(), block.get(), std::min(want, kBlock), in_at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw EReadError();
            ssize_t done = 0;
            while (done < got) {
                const ssize_t put = pwrite(target.Handle(), block.get() + done, static_cast<std::size_t>(got - done), out_at + done);
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) throw EWriteError("Stream write error: " + SystemErrorText(errno));
                done += put;
            }
            in_at += got;
            out_at += got;
            moved = got;
        }
        if (moved == 0) throw EReadError();
        count -= moved;
    }
    source.Seek(in_at, SeekOrigin::Begin);
    target.Seek(out_at, SeekOrigin::Begin);
}

}  // namespace Platform
