// Walks over the pages behind a replaced header, and the two ways a save
// carries the new sequence numbers of one logical stream through them: into
// a new file, or over the same file. A page's checksum is mended for its new
// number without reading its body again, and the bytes go out in large
// blocks straight from the walk's buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/FileStream.h"
#include "Platform/Stream.h"
#include "Platform/WalkCursor.h"

namespace OggTags {

// Whole pages from start up to limit, read through a buffer of its own.
class TPageWalk {
public:
    // Receives the walked bytes in file order, in large blocks: offset in
    // the file, the bytes (with whatever was changed through Page()), count.
    using TSink = std::function<void(std::int64_t offset, const std::uint8_t* bytes, std::size_t count)>;

    TPageWalk(Platform::TStream& stream, std::int64_t start, std::int64_t limit, TSink sink = nullptr);

    // Moves to the next whole page. False at the limit, or where the bytes
    // are not a whole page (a page cut short, bytes without "OggS"): the walk
    // stops there for good.
    bool Next();

    std::int64_t PageOffset() const { return page_offset_; }
    std::uint8_t* Page() { return buffer_.data() + page_at_; }
    std::size_t PageSize() const { return page_size_; }
    // Behind the current page; where the walk stopped once Next() is false.
    std::int64_t Position() const;

    // Hands the bytes up to Position() that the sink has not had yet to it.
    void Flush();

private:
    bool Fill(std::size_t want);

    Platform::TStream& stream_;
    Platform::TWalkCursor cursor_;  // at the current page until Next() moves past it
    TSink sink_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t buffer_offset_;  // file offset of buffer_[0]
    std::size_t buffer_end_ = 0;
    std::size_t flushed_ = 0;     // buffer_[0, flushed_) went to the sink
    std::size_t page_at_ = 0;
    std::size_t page_size_ = 0;
    std::int64_t page_offset_ = -1;
};

// Which pages get new numbers: those of the logical stream Serial, from the
// walk's start up to and including that stream's last page (the page that
// carries the end-of-stream flag), each moved by Shift. Pages of other
// streams, and everything behind the stream's last page, keep their bytes.
struct TRenumbering {
    std::uint32_t Serial = 0;
    std::int64_t Shift = 0;
};

// Copies the old file from `from` to its end onto the new file's position:
// the pages up to the stream's last page through the walk's buffer, with
// their new numbers, and everything behind inside the kernel.
void CopyRenumbered(Platform::TStream& old_file, std::int64_t from, Platform::TStream& new_file,
                    const TRenumbering& renumbering);

}  // namespace OggTags
