// The cover picture a tags file names, taken the same way by every branch:
// whether it is there, its MIME type, and its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/FileStream.h"
#include "Platform/Stream.h"

// "image/png" for ".png", "image/jpeg" for ".jpg" and ".jpeg" (any letter
// case), empty text for any other extension or none.
std::string CoverMimeType(const std::string& cover_path);

// An open cover picture, lent to the tag libraries as a read-only stream.
// The file stays open for reading (others may read it meanwhile, not write)
// as long as the object lives. The stream's size is the file's size when it
// was opened; its bytes are read from the file once, whole, at the first
// read. A library that refuses a picture by its size therefore never has it
// read, and every later read (a second copy of the picture, or the size
// probe and then the picture itself) comes from memory. Nothing can be
// written to it.
class TCoverFile final : public Platform::TStream {
public:
    // The picture at path, or nullptr when no regular file is there: an empty
    // path, a missing file, a folder, a pipe or a device is no picture (a read
    // from a pipe could wait for ever). A file that is there but cannot be
    // opened raises EFOpenError.
    static std::unique_ptr<TCoverFile> Open(const std::string& path);

    const std::string& MimeType() const { return mime_type_; }

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;  // takes nothing
    std::int64_t Seek(std::int64_t offset, Platform::SeekOrigin origin) override;
    std::int64_t Size() override { return size_; }
    void SetSize(std::int64_t size) override;  // EStreamError

private:
    explicit TCoverFile(const std::string& path);
    void Load();

    Platform::TFileStream file_;
    std::string mime_type_;
    std::int64_t size_;
    std::int64_t position_ = 0;
    bool loaded_ = false;
    std::vector<std::uint8_t> bytes_;
};
