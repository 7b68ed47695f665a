#include "Platform/ReplacementFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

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

constexpr const char* kAccessAcl = "system.posix_acl_access";

struct TExtendedAttribute {
    std::string Name;
    std::vector<char> Value;
};

// The failure of a temporary file that cannot be made: the rewrite does not
// go ahead rather than change who may access the file.
[[noreturn]] void CannotKeep(const std::string& name, int error) {
    const std::string what = name.empty() ? "the extended attributes" : "the attribute \"" + name + "\"";
    throw EFCreateError("Cannot keep " + what + " of the file: " + SystemErrorText(error));
}

// The names of a file's extended attributes, each ended by a zero byte. A
// file system without extended attributes has none.
std::vector<char> AttributeNamesOf(const std::string& path) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = listxattr(path.c_str(), nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return {};
        if (size < 0) CannotKeep("", errno);
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = listxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) CannotKeep("", errno);
        // The list grew in between: ask again.
    }
}

// The value of one extended attribute; false when it was removed in between.
bool AttributeValueOf(const std::string& path, const std::string& name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0 && errno == ENODATA) return false;
        if (size < 0) CannotKeep(name, errno);
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) CannotKeep(name, errno);
        // The value grew in between: ask again.
    }
}

// The extended attributes of a file (names and values), as this process
// sees them: trusted.* only for a process with the right to them (root).
// A file system without extended attributes has none.
std::vector<TExtendedAttribute> ExtendedAttributesOf(const std::string& path) {
    const std::vector<char> names = AttributeNamesOf(path);
    std::vector<TExtendedAttribute> attributes;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        TExtendedAttribute attribute{name, {}};
        if (AttributeValueOf(path, name, attribute.Value)) attributes.push_back(std::move(attribute));
    }
    return attributes;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Gives the new file the old one's extended attributes. The POSIX ACLs and
// user.* (and trusted.*, which only root sees) must be kept: one that cannot
// be set stops the rewrite, for an ACL lost or changed would change who may
// read or write the file. security.* is kept where the system lets this
// process set it; where it does not (a file capability, a security label
// that only the policy gives), the new file has what the system gives
// every new file. Other name spaces are left to the system.
void KeepExtendedAttributes(int fd, const std::vector<TExtendedAttribute>& attributes) {
    for (const TExtendedAttribute& attribute : attributes) {
        const bool required = StartsWith(attribute.Name, "system.posix_acl_") || StartsWith(attribute.Name, "user.") ||
                              StartsWith(attribute.Name, "trusted.");
        if (!required && !StartsWith(attribute.Name, "security.")) continue;
        if (fsetxattr(fd, attribute.Name.c_str(), attribute.Value.data(), attribute.Value.size(), 0) == 0) continue;
        if (required || (errno != EPERM && errno != EACCES && errno != ENOTSUP)) CannotKeep(attribute.Name, errno);
    }
}

bool HasAttribute(const std::vector<TExtendedAttribute>& attributes, const char* name) {
    for (const TExtendedAttribute& attribute : attributes)
        if (attribute.Name == name) return true;
    return false;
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
        const std::vector<TExtendedAttribute> attributes = ExtendedAttributesOf(target_path_);
        // The owner first: a change of owner or group clears set-id bits.
        KeepOwnerAndGroup(fd, target);
        // An ACL that the new file took from its folder's default ACL goes
        // when the old file has none, so that the mode alone says who may
        // access it, as it did.
        if (!HasAttribute(attributes, kAccessAcl) && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA &&
            errno != ENOTSUP)
            CannotKeep(kAccessAcl, errno);
        // Then the mode, and then the ACL, which sets the group bits to its
        // mask again (with an ACL, the mode's group bits are the mask).
        if (fchmod(fd, target.st_mode & 07777) != 0)
            throw EWriteError("Cannot set file permissions: " + SystemErrorText(errno));
        KeepExtendedAttributes(fd, attributes);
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
