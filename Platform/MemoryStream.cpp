/*
 * Reads, writes and seeks share one position in a byte vector. It may lie past the end, where Read
 * gives 0 bytes and the next Write grows the vector.
 */
#include "MemoryStream.h"

#include <algorithm>
#include <cstring>

#include "Exceptions.h"

namespace Platform {

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    if (position_ >= Size()) return 0;
    const auto n =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), Size() - position_));
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    const std::int64_t end = position_ + static_cast<std::int64_t>(count);
    // The resize fills any gap with zeros: with 3 bytes held and position 5, writing 2 bytes makes
    // the size 7, and bytes 3 and 4 are zero.
    if (end > Size()) data_.resize(static_cast<std::size_t>(end));
    std::memcpy(data_.data() + position_, buffer, count);
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    const std::int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Size();
    const std::int64_t at = base + offset;
    if (at < 0) throw EStreamError("Seek error: negative position");
    position_ = at;
    return at;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) throw EStreamError("Invalid stream size");
    data_.resize(static_cast<std::size_t>(size));
    // A cut pulls the position back to the new end; growing leaves it alone.
    position_ = std::min(position_, size);
}

}  // namespace Platform
