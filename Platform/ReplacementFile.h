// The one way a whole file is rewritten: the new content goes into a
// temporary file beside the target, which is then flushed to disk, given the
// target's owner, group and permission bits and renamed over the target in
// one atomic step, and the folder is flushed. On Windows it is given the
// target's file attributes and moved over the target in one write-through
// step (which puts the move on the disk before it returns).
// Until Commit succeeds the target is untouched; if the object is destroyed
// without a successful Commit (an early return, an exception), the temporary
// file is removed. A crash at any moment leaves the old file or the new one.
#pragma once

#include <memory>
#include <string>

#include "FileStream.h"

namespace Platform {

class TReplacementFile {
public:
    // Creates a temporary file of ours beside the target (TemporaryFiles.h:
    // nothing that stands there is opened, emptied or removed, except
    // leftovers of killed runs). When target_path is a link, the file it
    // points to is the one replaced, and the temporary file lies beside that
    // file. Throws EFCreateError.
    explicit TReplacementFile(std::string target_path);
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    TFileStream& Stream() { return *stream_; }
    const std::string& TempPath() const { return temp_path_; }
    // The file that Commit replaces (through a link: the file it points to).
    const std::string& TargetPath() const { return target_path_; }

    // Gives the new file the target's owner and group (as far as the system
    // allows: a member of the group keeps the group), permission bits and,
    // on Linux, extended attributes: its POSIX ACLs, user.* (and trusted.*
    // for root) are kept or the commit throws EFCreateError with the target
    // unchanged; security.* is kept where the system permits. Then it
    // flushes the new file, renames it over the target and flushes the
    // folder. Throws EWriteError on failure: before the rename the target is unchanged;
    // after it (the folder flush failed) the target is the complete new
    // file, whose rename may not have reached the disk.
    //
    // open_target is the caller's own stream on the target, when it holds
    // one. Linux keeps it open (and its lock held) through the rename.
    // Windows, which does not replace a file that is open, closes it right
    // before the move; a target that someone else opened in that moment
    // stays as it is and the commit throws EFileInUse.
    void Commit(TFileStream* open_target = nullptr);

private:
    std::string target_path_;
    std::string temp_path_;
    std::unique_ptr<TFileStream> stream_;
    bool committed_ = false;
};

}  // namespace Platform
