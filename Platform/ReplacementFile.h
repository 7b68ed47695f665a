// The one way a whole file is rewritten: the new content goes into a
// temporary file beside the target, which is then flushed to disk, given the
// target's permission bits and renamed over the target in one atomic step.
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

    // Flush, fsync, copy the target's permission bits (and owner, where
    // allowed), rename over the target, fsync the folder. Throws EWriteError
    // on failure, in which case the target is unchanged.
    void Commit();

private:
    std::string target_path_;
    std::string temp_path_;
    std::unique_ptr<TFileStream> stream_;
    bool committed_ = false;
};

}  // namespace Platform
