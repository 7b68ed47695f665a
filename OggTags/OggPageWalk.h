// Walks over Ogg pages, and the one walk that gives the pages of one logical
// stream new sequence numbers (TOGGStream::RenumberPages and the copy of a
// rewrite, CopyRenumbered, both ride on it). A page's checksum is mended for its new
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
    // Whole pages Next() has moved to.
    std::int64_t PagesWalked() const { return pages_walked_; }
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
    std::size_t flushed_ = 0;  // buffer_[0, flushed_) went to the sink
    std::size_t page_at_ = 0;
    std::size_t page_size_ = 0;
    std::int64_t page_offset_ = -1;
    std::int64_t pages_walked_ = 0;
};

// The number a renumbering gives one page of its logical stream, and
// whether the walk stops behind that page.
struct TNewNumber {
    std::uint32_t Number = 0;
    bool Stop = false;
};
// Called for each page of the renumbered stream in file order, with its old
// number and whether it carries the end-of-stream flag.
using TNumbering = std::function<TNewNumber(std::uint32_t old_number, bool stream_end)>;

// The one renumbering walk: gives each page of the logical stream serial the
// number that numbering names (mending its checksum), hands every walked
// byte to the walk's sink, and stops behind the page where numbering says
// stop, or where no whole page follows. Pages of other streams keep their
// bytes. Returns where it stopped.
std::int64_t RenumberWalk(TPageWalk& walk, std::uint32_t serial, const TNumbering& numbering);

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
