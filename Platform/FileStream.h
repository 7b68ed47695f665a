// File streams with the open and share modes the tag libraries ask for.
//
// Share modes are advisory locks (flock) on Linux: a reader that lets others
// read takes a shared lock, a writer or an exclusive open takes an exclusive
// lock, and a lock that is held elsewhere makes the open fail at once. This
// keeps two of our own processes from writing one file at the same time and
// from reading a file while another of ours writes it; programs that do not
// take flock locks are not held back.
//
// On Windows they are the system's share modes, which hold back every
// program: Read and ReadWrite let others read only (so a reader cannot join
// a writer either, as on Linux), ReadBeside lets others do anything,
// Exclusive and Create let nobody else open the file. An open that a holder's share mode refuses, or whose own share
// mode refuses a holder's access, fails at once with EFileInUse
// (EFCreateError for Create).
#pragma once

#include <string>

#include "FileHandle.h"
#include "Stream.h"

namespace Platform {

enum class FileOpenMode {
    Read,        // read; others may read, not write
    ReadBeside,  // read beside any holder the system lets in: on Windows others may read, write,
                 // rename and delete; on Linux as Read
    ReadWrite,   // read and write; others may read, not write
    Exclusive,   // read and write; no one else may open it
    Create,      // create anew (an existing file is emptied); no sharing
};

class TFileStream : public TStream {
public:
    // Throws EFOpenError (or EFCreateError for Create) on failure.
    TFileStream(const std::string& path, FileOpenMode mode);
    ~TFileStream() override;
    // Adopts a handle that is open already (it is closed with the stream).
    TFileStream(TFileHandle handle, std::string path);
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t size) override;

    // Forces written data to the disk (EWriteError on failure).
    void Flush();
    TFileHandle Handle() const { return handle_; }
    const std::string& FileName() const { return path_; }

protected:
    // From another file stream, inside the kernel (CopyBetweenFiles).
    bool CopyDirectlyFrom(TStream& source, std::int64_t count) override;

private:
    friend class TReplacementFile;
    // Closes the file now (the destructor then has nothing left to close);
    // every later operation fails.
    void Close();

    TFileHandle handle_ = kNoFileHandle;
    std::string path_;
};

// Kernel-side copy of count bytes between the current positions of two file
// streams (copy_file_range, with a large-block copy where the kernel cannot;
// on Windows always the large-block copy).
// Where both positions lie equally far into a block, whole blocks are copied
// from the next boundary on, which file systems that share blocks between
// files (XFS, Btrfs) share instead of copying. Copied bytes start going to
// the disk while the copy goes on.
// Throws EReadError when the source ends early, EWriteError when a write fails.
void CopyBetweenFiles(TFileStream& source, TFileStream& target, std::int64_t count);

}  // namespace Platform
