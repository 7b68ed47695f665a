/*
 * Reads, skips, writes and renumbers Ogg pages on streams, and reports a stream error other than
 * EReadFailed as false or 0. The constructor takes the header at the stream's position as a
 * template, which supplies the version and serial number of the pages written later. Pages are
 * written by the plan of LayOutPackets, which the size functions use too, so both agree for the
 * same sizes. Reading moves the stream on page by page, and finding no whole page puts it back
 * where the page should begin.
 */
#include "OggTags/OggStream.h"

#include "OggTags/OggPageWalk.h"
#include "Platform/Exceptions.h"
#include "Platform/ReadUpTo.h"

namespace OggTags {

namespace {

// Runs one page operation; a stream error in it (a short read, a refused
// write, a failed seek) gives failed, as the operations report it. A read
// the system failed is no such end: it passes, as do failures that are not
// the streams' (out of memory).
template <typename Result, typename Operation>
Result OrOnStreamError(Result failed, Operation operation) {
    try {
        return operation();
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const Platform::Exception&) {
        return failed;
    }
}

}  // namespace

TOGGStream::TOGGStream(Platform::TStream* stream) : Stream(stream) {
    if (!Stream) return;
    HasTemplate = OrOnStreamError(false, [&] {
        // The position is put back after the look at the header, so the first page read or skipped
        // is the one the template came from.
        const std::int64_t at = Stream->Position();
        std::uint8_t bytes[kPageHeaderSize + kMaxSegments];
        const std::size_t got = Platform::ReadUpTo(*Stream, bytes, sizeof bytes);
        const bool parsed = ParsePageHeader(bytes, got, Header);
        Stream->SetPosition(at);
        return parsed;
    });
}

bool TOGGStream::ReadPage(Platform::TMemoryStream& target, bool whole) {
    if (!Stream) return false;
    return OrOnStreamError(false, [&] {
        const std::int64_t at = Stream->Position();
        std::uint8_t bytes[kPageHeaderSize + kMaxSegments];
        TOggPageHeader header;
        // The order of the tests matters: byte 26 says how many lacing values to read and is valid
        // only once all 27 fixed bytes have arrived. Reading just that many leaves the stream at
        // the body, ready for CopyFrom. Nothing has gone to target if a test fails.
        const bool whole_page = Platform::ReadUpTo(*Stream, bytes, kPageHeaderSize) == kPageHeaderSize &&
                                Platform::ReadUpTo(*Stream, bytes + kPageHeaderSize, bytes[26]) == bytes[26] &&
                                ParsePageHeader(bytes, kPageHeaderSize + bytes[26], header) &&
                                Stream->Remaining() >= static_cast<std::int64_t>(header.BodySize());
        if (!whole_page) {
            Stream->SetPosition(at);
            return false;
        }
        if (whole) target.WriteBuffer(bytes, header.HeaderSize());
        target.CopyFrom(*Stream, static_cast<std::int64_t>(header.BodySize()));
        ++PageCount;
        return true;
    });
}

bool TOGGStream::ReadPageData(Platform::TMemoryStream& target) { return ReadPage(target, false); }

bool TOGGStream::CopyPage(Platform::TMemoryStream& target) { return ReadPage(target, true); }

bool TOGGStream::SkipPage(TOggPageHeader& header) {
    if (!Stream) return false;
    return OrOnStreamError(false, [&] {
        const std::int64_t at = Stream->Position();
        std::uint8_t bytes[kPageHeaderSize + kMaxSegments];
        const std::size_t got = Platform::ReadUpTo(*Stream, bytes, sizeof bytes);
        TOggPageHeader read;
        const std::size_t size = PageSizeAt(bytes, got);
        // One read may run into the body or the next page, so the seek below starts from at and
        // not from where the read ended. The body is never read, only its presence is checked
        // against the stream's size.
        if (size == 0 || !ParsePageHeader(bytes, got, read) || Stream->Size() - at < static_cast<std::int64_t>(size)) {
            Stream->SetPosition(at);
            return false;
        }
        Stream->SetPosition(at + static_cast<std::int64_t>(size));
        header = read;
        ++PageCount;
        return true;
    });
}

// Takes the packets back to back from source's position, one page body at a time, and numbers the
// pages upwards from first_sequence. A first packet of 5000 bytes with no second gives two pages:
// 4335 bytes with kNoGranule, then 665 marked as continued with granule 0, and the result is 2.
// After a stream error the result is 0, though pages before it may already be in target.
int TOGGStream::WritePages(std::int64_t first_size, std::int64_t second_size, bool second_open,
                           std::uint32_t first_sequence, Platform::TStream& source, Platform::TStream& target) {
    return OrOnStreamError(0, [&] {
        const auto plan = LayOutPackets(first_size, second_size, second_open);
        std::vector<std::uint8_t> page;
        TOggPageHeader header = Header;
        header.PageSequence = first_sequence;
        for (const TLacedPage& laid : plan) {
            header.HeaderType = laid.Continued ? kPageContinued : 0;
            header.GranulePosition = laid.PacketEnds ? 0 : kNoGranule;
            header.Checksum = 0;
            // The count fits into a byte because LayOutPackets puts at most kMaxSegments values on
            // a page.
            header.SegmentCount = static_cast<std::uint8_t>(laid.LacingValues.size());
            std::copy(laid.LacingValues.begin(), laid.LacingValues.end(), header.LacingValues.begin());
            page.clear();
            header.AppendTo(page);
            const std::size_t body_at = page.size();
            page.resize(body_at + static_cast<std::size_t>(laid.BodySize));
            source.ReadBuffer(page.data() + body_at, static_cast<std::size_t>(laid.BodySize));
            SetPageChecksum(page.data(), page.size());
            target.WriteBuffer(page.data(), page.size());
            ++header.PageSequence;
        }
        return static_cast<int>(plan.size());
    });
}

int TOGGStream::WritePacket(Platform::TStream& source, Platform::TStream& target) {
    // Everything left in source is one packet; the -1 says that no second one follows, where 0
    // would lace an empty packet.
    return OrOnStreamError(0, [&] { return WritePages(source.Remaining(), -1, false, 1, source, target); });
}

int TOGGStream::WritePackets(std::int64_t first_packet_size, Platform::TStream& source, Platform::TStream& target,
                             bool second_open) {
    return OrOnStreamError(0, [&] {
        const std::int64_t total = source.Remaining();
        // A first packet as long as the total is allowed: the second then has size 0 and adds one
        // lacing value of 0, or none when open.
        if (first_packet_size < 0 || first_packet_size > total) return 0;
        return WritePages(first_packet_size, total - first_packet_size, second_open, Header.PageSequence, source,
                          target);
    });
}

std::int64_t TOGGStream::PagesSize(std::int64_t count) { return LaidOutSize(LayOutPackets(count)); }

// total_size covers both packets: 100 of 300 bytes, closed, give lacing values 100 and 200 on one
// page, 27 + 2 + 300 = 329 bytes. A total below the first size makes the second negative, which
// counts as no second packet.
std::int64_t TOGGStream::TwoPacketPagesSize(std::int64_t first_packet_size, std::int64_t total_size, bool second_open) {
    return LaidOutSize(LayOutPackets(first_packet_size, total_size - first_packet_size, second_open));
}

bool TOGGStream::RenumberPages(Platform::TStream& target, std::int64_t last_number, std::int64_t first_number) {
    if (!Stream) return false;
    // A negative last_number means no upper bound. Otherwise the numbers run from first_number to
    // last_number inclusive, so 3 and 5 renumber three pages, and a first number above the last
    // leaves nothing to do.
    if (last_number >= 0 && first_number > last_number) return true;
    return OrOnStreamError(false, [&] {
        const std::int64_t read_from = Stream->Position();
        const std::int64_t write_at = target.Position();
        // Each walked block goes over target at the same distance from where
        // target stood (with one stream for both: over itself).
        TPageWalk walk(*Stream, read_from, Stream->Size(),
                       [&](std::int64_t offset, const std::uint8_t* bytes, std::size_t count) {
                           target.SetPosition(write_at + (offset - read_from));
                           target.WriteBuffer(bytes, count);
                       });
        std::int64_t number = first_number;
        const std::int64_t end = RenumberWalk(walk, Header.SerialNumber, [&](std::uint32_t, bool) {
            // Only pages with the template's serial number get here, so pages of other streams in
            // between use up no number.
            const std::int64_t given = number++;
            return TNewNumber{static_cast<std::uint32_t>(given), last_number >= 0 && given >= last_number};
        });
        PageCount += walk.PagesWalked();
        // Reading ahead and the sink's writes leave the streams elsewhere, so both are set right
        // behind the last walked page for the next call.
        Stream->SetPosition(end);
        target.SetPosition(write_at + (end - read_from));
        return true;
    });
}

bool TOGGStream::RenumberPagesToEnd(Platform::TStream& source, Platform::TStream& target, std::int64_t first_number) {
    // The constructor takes the serial number from the page at source's position and goes back
    // there, so the renumbering begins with that same page.
    TOGGStream reader(&source);
    return reader.RenumberPages(target, -1, first_number);
}

}  // namespace OggTags
