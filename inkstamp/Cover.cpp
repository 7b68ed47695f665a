/*
 * Gives out a cover picture as a stream whose position is just a number, so seeking never touches
 * the file. The first read with bytes to give has Load fill the buffer, and reads copy out of it.
 * The size taken at opening bounds both.
 */
#include "inkstamp/Cover.h"

#include <algorithm>
#include <cstring>

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/RegularFile.h"
#include "Platform/TextEncoding.h"

std::string CoverMimeType(const std::string& cover_path) {
    const std::string ext = Platform::LowerAscii(Platform::ExtractFileExt(cover_path));
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    return {};
}

std::unique_ptr<TCoverFile> TCoverFile::Open(const std::string& path) {
    if (!Platform::IsRegularFile(path)) return nullptr;
    return std::unique_ptr<TCoverFile>(new TCoverFile(path));
}

// file_ must stay declared before size_, which is initialized from the open file.
TCoverFile::TCoverFile(const std::string& path)
    : file_(path, Platform::FileOpenMode::Read), mime_type_(CoverMimeType(path)), size_(file_.Size()) {}

void TCoverFile::Load() {
    if (loaded_) return;
    // Exactly the size the stream has shown: a file cut short meanwhile is
    // an EReadError, and bytes added meanwhile are not taken.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    file_.SetPosition(0);
    file_.ReadBuffer(bytes.data(), bytes.size());
    // Set only after the whole read succeeded, so a throw leaves loaded_ false and the next read
    // starts over.
    bytes_ = std::move(bytes);
    loaded_ = true;
}

std::size_t TCoverFile::Read(void* buffer, std::size_t count) {
    if (count == 0 || position_ >= size_) return 0;
    Load();
    // With size_ 10 and position_ 8, a count of 5 gives 2; the check above keeps the difference
    // positive.
    const auto n =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - position_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::size_t TCoverFile::Write(const void*, std::size_t) { return 0; }

std::int64_t TCoverFile::Seek(std::int64_t offset, Platform::SeekOrigin origin) {
    const std::int64_t base = origin == Platform::SeekOrigin::Begin     ? 0
                              : origin == Platform::SeekOrigin::Current ? position_
                                                                        : size_;
    // A position past the end is accepted and reads there give 0 bytes; a refused seek leaves
    // position_ as it was.
    if (base + offset < 0) throw Platform::EStreamError("Seek error: negative position");
    position_ = base + offset;
    return position_;
}

void TCoverFile::SetSize(std::int64_t) { throw Platform::EStreamError("The cover picture cannot be changed."); }
