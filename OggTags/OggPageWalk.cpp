/*
 * Walks the whole pages of a stream range through one reused buffer and renumbers the pages of one
 * logical stream on the way. Next() brings a page completely into the buffer, where the caller may
 * change it until the following Next(). The bytes reach the sink when the buffer is refilled or on
 * Flush(). RenumberWalk therefore flushes once more at its end, or the last pages would stay in
 * the buffer.
 */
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

TPageWalk::TPageWalk(Platform::TStream& stream, std::int64_t start, std::int64_t limit, TSink sink)
    : stream_(stream),
      cursor_(start, limit),
      sink_(std::move(sink)),
      buffer_(static_cast<std::size_t>(std::clamp<std::int64_t>(limit - start, 0, kWalkBuffer))),
      buffer_offset_(start) {}

std::int64_t TPageWalk::Position() const {
    return page_offset_ >= 0 ? page_offset_ + static_cast<std::int64_t>(page_size_) : cursor_.Position();
}

void TPageWalk::Flush() {
    // Both upto and flushed_ count from the buffer's start: with 300 bytes handed over and the
    // position at 500, the sink gets the 200 bytes from 300 on.
    const auto upto = static_cast<std::size_t>(Position() - buffer_offset_);
    if (sink_ && upto > flushed_)
        sink_(buffer_offset_ + static_cast<std::int64_t>(flushed_), buffer_.data() + flushed_, upto - flushed_);
    flushed_ = std::max(flushed_, upto);
}

// Makes sure want bytes from the cursor are in the buffer (fewer at the
// limit); false when they cannot be. The bytes before the cursor go to the
// sink before the buffer is reused.
bool TPageWalk::Fill(std::size_t want) {
    const auto at = static_cast<std::size_t>(cursor_.Position() - buffer_offset_);
    if (buffer_end_ - at >= want) return true;
    // This has to come before the memmove, which overwrites the bytes before the cursor, and
    // before buffer_offset_ changes, from which the sink's file offsets are worked out.
    Flush();
    std::memmove(buffer_.data(), buffer_.data() + at, buffer_end_ - at);
    buffer_end_ -= at;
    buffer_offset_ = cursor_.Position();
    flushed_ = 0;
    const auto room = std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size() - buffer_end_),
                                             cursor_.Left() - static_cast<std::int64_t>(buffer_end_));
    if (room > 0) {
        // The sink may write to this same stream and move its position, as in RenumberPages with
        // one stream for both, so the position is set before each read.
        stream_.SetPosition(buffer_offset_ + static_cast<std::int64_t>(buffer_end_));
        buffer_end_ += Platform::ReadUpTo(stream_, buffer_.data() + buffer_end_, static_cast<std::size_t>(room));
    }
    return buffer_end_ >= want;
}

bool TPageWalk::Next() {
    if (page_offset_ >= 0 && !cursor_.Advance(static_cast<std::int64_t>(page_size_))) return false;
    page_offset_ = -1;
    page_size_ = 0;
    // 27 + 255 bytes cover the longest header. Near the limit fewer may be left, and then 27 are
    // enough to go on, as PageSizeAt checks that the lacing values are there.
    if (cursor_.AtEnd() || (!Fill(kPageHeaderSize + kMaxSegments) && !Fill(kPageHeaderSize))) return false;
    const auto at = static_cast<std::size_t>(cursor_.Position() - buffer_offset_);
    const std::size_t size = PageSizeAt(buffer_.data() + at, buffer_end_ - at);
    if (size == 0 || !cursor_.Fits(size) || !Fill(size)) return false;
    // Fill(size) may have moved the page to the buffer's front, so its index is worked out again
    // instead of taken from at.
    page_at_ = static_cast<std::size_t>(cursor_.Position() - buffer_offset_);
    page_size_ = size;
    page_offset_ = cursor_.Position();
    ++pages_walked_;
    return true;
}

std::int64_t RenumberWalk(TPageWalk& walk, std::uint32_t serial, const TNumbering& numbering) {
    while (walk.Next()) {
        std::uint8_t* page = walk.Page();
        if (Platform::GetLE32(page + 14) != serial) continue;
        const std::uint32_t old_number = Platform::GetLE32(page + 18);
        const TNewNumber renumbered = numbering(old_number, (page[5] & kPageLast) != 0);
        if (renumbered.Number != old_number) SetPageSequence(page, walk.PageSize(), renumbered.Number);
        if (renumbered.Stop) break;
    }
    walk.Flush();
    return walk.Position();
}

void CopyRenumbered(Platform::TStream& old_file, std::int64_t from, Platform::TStream& new_file,
                    const TRenumbering& renumbering) {
    const std::int64_t end = old_file.Size();
    std::int64_t copied_to = from;
    if (renumbering.Shift != 0) {
        TPageWalk walk(old_file, from, end, [&](std::int64_t, const std::uint8_t* bytes, std::size_t count) {
            new_file.WriteBuffer(bytes, count);
        });
        // Each page moves by the shift, up to the stream's last page.
        copied_to = RenumberWalk(walk, renumbering.Serial, [&](std::uint32_t old_number, bool stream_end) {
            // The cast wraps modulo 2^32 and a shift may be negative: number 5 with a shift of -2
            // becomes 3.
            return TNewNumber{static_cast<std::uint32_t>(old_number + renumbering.Shift), stream_end};
        });
    }
    // The walk reads ahead in blocks, so old_file may stand beyond copied_to. With a shift of 0
    // there was no walk, and this copies everything.
    old_file.SetPosition(copied_to);
    new_file.CopyFrom(old_file, end - copied_to);
}

}  // namespace OggTags
