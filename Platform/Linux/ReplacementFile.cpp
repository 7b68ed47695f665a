#include "Platform/ReplacementFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/TemporaryFiles.h"

namespace Platform {

TReplacementFile::TReplacementFile(std::string target_path) : target_path_(std::move(target_path)) {
    struct stat st {};
    // Through a link, the file it points to is replaced and the link stays a
    // link; the temporary file then lies beside that file, for the rename
    // must not cross file systems.
    if (lstat(target_path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code error;
        const std::string real = std::filesystem::canonical(target_path_, error).string();
        if (!error) target_path_ = real;
    }
    RemoveLeftoverTemporaryFiles(target_path_);
    const int fd = CreateTemporaryFileFor(target_path_, temp_path_);
    stream_.reset(new TFileStream(fd, temp_path_));
}

TReplacementFile::~TReplacementFile() {
    stream_.reset();
    if (!committed_) ::unlink(temp_path_.c_str());
}

namespace {

// Gives the new file the old one's owner and group, as far as the system
// lets this process: a member of the file's group who does not own it keeps
// the group; only what cannot be kept (EPERM) is left as it is.
void KeepOwnerAndGroup(int fd, const struct stat& target) {
    if (fchown(fd, target.st_uid, target.st_gid) == 0) return;
    if (errno != EPERM) throw EWriteError("Cannot set file owner: " + SystemErrorText(errno));
    if (fchown(fd, static_cast<uid_t>(-1), target.st_gid) == 0 || errno == EPERM) return;
    throw EWriteError("Cannot set file group: " + SystemErrorText(errno));
}

// Forces the rename to the disk; a folder that cannot be flushed leaves the
// save unconfirmed, which is a failure.
void FlushFolderOf(const std::string& path) {
    std::string folder = ExtractFilePath(path);
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) throw EWriteError("Cannot flush folder: " + SystemErrorText(errno));
    const int flushed = fsync(dir);
    const int error = errno;
    ::close(dir);
    if (flushed != 0) throw EWriteError("Cannot flush folder: " + SystemErrorText(error));
}

}  // namespace

void TReplacementFile::Commit(TFileStream*) {
    const int fd = stream_->Handle();
    struct stat target {};
    if (stat(target_path_.c_str(), &target) == 0) {
        // The owner first: a change of owner or group clears set-id bits.
        KeepOwnerAndGroup(fd, target);
        if (fchmod(fd, target.st_mode & 07777) != 0)
            throw EWriteError("Cannot set file permissions: " + SystemErrorText(errno));
    } else {
        // A new file gets the permissions any newly created file would get.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) throw EWriteError("Cannot set file permissions: " + SystemErrorText(errno));
    }
    stream_->Flush();
    if (std::rename(temp_path_.c_str(), target_path_.c_str()) != 0)
        throw EWriteError("Cannot replace file: " + SystemErrorText(errno));
    committed_ = true;
    FlushFolderOf(target_path_);
}

}  // namespace Platform
