#include "OggTags/OggPageWalk.h"

#include <algorithm>
#include <cstring>

#include "OggTags/OggPage.h"
#include "Platform/Endian.h"
#include "Platform/ReadUpTo.h"

namespace OggTags {

namespace {

// Holds the largest page many times over; a shorter range gets a buffer of its size.
constexpr std::int64_t kWalkBuffer = 1 << 20;

}  // namespace

TPageWalk::TPageWalk(Platform::TStream& stream, std::int64_t start, std::int64_t limit)
    : stream_(stream),
      cursor_(start, limit),
      buffer_(static_cast<std::size_t>(std::clamp<std::int64_t>(limit - start, 0, kWalkBuffer))),
      buffer_offset_(start) {}

// Makes sure want bytes from the cursor are in the buffer (fewer at the
// limit); false when they cannot be.
bool TPageWalk::Fill(std::size_t want) {
    const auto at = static_cast<std::size_t>(cursor_.Position() - buffer_offset_);
    if (buffer_end_ - at >= want) return true;
    std::memmove(buffer_.data(), buffer_.data() + at, buffer_end_ - at);
    buffer_end_ -= at;
    buffer_offset_ = cursor_.Position();
    const auto room = std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size() - buffer_end_),
                                             cursor_.Left() - static_cast<std::int64_t>(buffer_end_));
    if (room > 0) {
        stream_.SetPosition(buffer_offset_ + static_cast<std::int64_t>(buffer_end_));
        buffer_end_ += Platform::ReadUpTo(stream_, buffer_.data() + buffer_end_, static_cast<std::size_t>(room));
    }
    return buffer_end_ >= want;
}

bool TPageWalk::Next() {
    if (page_offset_ >= 0 && !cursor_.Advance(static_cast<std::int64_t>(page_size_))) return false;
    page_offset_ = -1;
    page_size_ = 0;
    if (cursor_.AtEnd() || (!Fill(kPageHeaderSize + kMaxSegments) && !Fill(kPageHeaderSize))) return false;
    const auto at = static_cast<std::size_t>(cursor_.Position() - buffer_offset_);
    const std::size_t size = PageSizeAt(buffer_.data() + at, buffer_end_ - at);
    if (size == 0 || !cursor_.Fits(size) || !Fill(size)) return false;
    page_at_ = static_cast<std::size_t>(cursor_.Position() - buffer_offset_);
    page_size_ = size;
    page_offset_ = cursor_.Position();
    return true;
}

namespace {

// Walks the pages from `from`, handing each page that gets a new number to
// change (with the number and checksum already set), and stops behind the
// stream's last page or where no whole page follows.
template <typename Change>
void WalkRenumbered(Platform::TStream& stream, std::int64_t from, std::int64_t limit, const TRenumbering& renumbering,
                    Change&& change) {
    TPageWalk walk(stream, from, limit);
    while (walk.Next()) {
        std::uint8_t* page = walk.Page();
        if (Platform::GetLE32(page + 14) != renumbering.Serial) continue;
        const std::uint32_t old_number = Platform::GetLE32(page + 18);
        const auto new_number = static_cast<std::uint32_t>(old_number + renumbering.Shift);
        if (new_number != old_number) {
            SetPageSequence(page, walk.PageSize(), new_number);
            change(walk.PageOffset(), page, walk.PageSize());
        }
        if (page[5] & kPageLast) break;
    }
}

}  // namespace

void CopyRenumbered(Platform::TFileStream& old_file, std::int64_t from, Platform::TFileStream& new_file,
                    const TRenumbering& renumbering) {
    const std::int64_t end = old_file.Size();
    if (renumbering.Shift == 0) {
        old_file.SetPosition(from);
        new_file.CopyFrom(old_file, end - from);
        return;
    }
    // Bytes that keep their value are copied in ranges, inside the kernel;
    // changed pages are gathered and written in large blocks.
    std::int64_t unchanged_from = from;
    std::vector<std::uint8_t> changed;
    changed.reserve(static_cast<std::size_t>(kWalkBuffer));
    auto write_changed = [&] {
        new_file.WriteBuffer(changed.data(), changed.size());
        changed.clear();
    };
    WalkRenumbered(old_file, from, end, renumbering, [&](std::int64_t offset, const std::uint8_t* page, std::size_t size) {
        if (offset > unchanged_from) {
            write_changed();
            old_file.SetPosition(unchanged_from);
            new_file.CopyFrom(old_file, offset - unchanged_from);
        }
        if (changed.size() + size > changed.capacity()) write_changed();
        changed.insert(changed.end(), page, page + size);
        unchanged_from = offset + static_cast<std::int64_t>(size);
    });
    write_changed();
    old_file.SetPosition(unchanged_from);
    new_file.CopyFrom(old_file, end - unchanged_from);
}

void RenumberInPlace(Platform::TFileStream& file, std::int64_t from, const TRenumbering& renumbering) {
    WalkRenumbered(file, from, file.Size(), renumbering, [&](std::int64_t offset, const std::uint8_t* page, std::size_t) {
        file.SetPosition(offset + 18);
        file.WriteBuffer(page + 18, 8);
    });
}

}  // namespace OggTags
