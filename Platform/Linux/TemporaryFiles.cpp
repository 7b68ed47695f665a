#include "Platform/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"

namespace Platform {

namespace {

// Settles the file at path when it is a leftover of ours: a regular file of
// this user that nobody holds locked. The lock is taken on the file that is
// removed, and the name must still lead to it, so a file that a running save
// has just created is never taken away.
bool SettleIfLeftover(const std::string& path, const TLeftoverDecision& decide) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    TFileStream leftover(fd, path);
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != geteuid() ||
        flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    if (decide(leftover) != TLeftoverAction::Remove) return false;
    return lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
           ::unlink(path.c_str()) == 0;
}

bool RemoveIfLeftover(const std::string& path) {
    try {
        return SettleIfLeftover(path, RemoveUnlessJournal);
    } catch (const Exception&) {
        return false;  // a leftover that cannot be opened or read stays
    }
}

int OpenExclusively(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);  // O_EXCL never follows a link
}

}  // namespace

int CreateTemporaryFileFor(const std::string& path, std::string& created_path) {
    created_path = TemporaryPathFor(path);
    int fd = OpenExclusively(created_path);
    bool taken = fd < 0 && errno == EEXIST;
    // A leftover of a killed run under the first name is ours to take away.
    if (taken && RemoveIfLeftover(created_path)) {
        fd = OpenExclusively(created_path);
        taken = fd < 0 && errno == EEXIST;
    }
    if (taken) {
        // Something else stands there (a folder, a link, a file of another
        // user, a save that still runs): it stays, and the name is made unique.
        std::string pattern = UniqueTemporaryPathFor(path, "XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd = mkostemps(name.data(), static_cast<int>(kTemporarySuffixLength), O_CLOEXEC);
        created_path = name.data();
    }
    if (fd < 0) throw EFCreateError(FileErrorMessage("Cannot create", created_path, errno));
    flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

void SettleLeftoverTemporaryFiles(const std::string& path, const TLeftoverDecision& decide) {
    std::string folder = ExtractFilePath(path);
    const std::string target_name = ExtractFileName(path);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(dir)) {
        if (IsTemporaryNameFor(target_name, entry->d_name)) leftovers.push_back(folder + entry->d_name);
    }
    closedir(dir);
    for (const auto& leftover : leftovers) SettleIfLeftover(leftover, decide);
}

}  // namespace Platform
