#include "ReplacementFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Exceptions.h"
#include "FileSystem.h"
#include "TemporaryFiles.h"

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

void TReplacementFile::Commit() {
    const int fd = stream_->Handle();
    struct stat target {};
    if (stat(target_path_.c_str(), &target) == 0) {
        if (fchmod(fd, target.st_mode & 07777) != 0)
            throw EWriteError("Cannot set file permissions: " + SystemErrorText(errno));
        // Keeping the owner needs privileges; without them the file is ours.
        if (fchown(fd, target.st_uid, target.st_gid) != 0) { /* not allowed: keep our own */ }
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
    std::string folder = ExtractFilePath(target_path_);
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
}

}  // namespace Platform
