// TOGGStream: the page reader and writer that the Ogg tag libraries share
// (Opus and Vorbis comment headers here, Ogg FLAC metadata in FlacTags). It
// works below the packet level only and knows no codec.
//
// The object borrows a stream (it never closes it) and keeps as its
// template the header of the page at the stream's position when it was
// made: pages it writes take their capture pattern, version and serial
// number from it. A stream error (a short read, a refused write or seek) is
// reported as false (or 0 pages); a read that the system failed
// (Platform::EReadFailed) passes, so that it is never taken for the end of
// the pages.
#pragma once

#include <cstdint>

#include "OggTags/OggPage.h"
#include "Platform/MemoryStream.h"
#include "Platform/Stream.h"

namespace OggTags {

class TOGGStream {
public:
    // Reads the template from the stream's position and goes back there; a
    // stream without a whole page header there gives a zeroed template.
    explicit TOGGStream(Platform::TStream* stream);

    Platform::TStream* Stream = nullptr;
    std::int64_t PageCount = 0;  // pages read through this object
    TOggPageHeader Header;       // the template
    bool HasTemplate = false;    // Header was read from a page

    // Reads the page at the stream's position and appends its body to
    // target. The stream then stands behind the page. False, with the stream
    // where it was, when no whole page is there: the end of the stream, a
    // page cut short, or bytes that do not begin "OggS".
    bool ReadPageData(Platform::TMemoryStream& target);
    // The same, appending the whole page (header, lacing values, body).
    bool CopyPage(Platform::TMemoryStream& target);
    // Reads the next page's header into header and moves behind the page.
    bool SkipPage(TOggPageHeader& header);

    // Writes the rest of source (from its position) as one packet in pages
    // appended to target, numbered from 1. Returns the pages written, 0 on
    // failure.
    int WritePacket(Platform::TStream& source, Platform::TStream& target);
    // Writes the rest of source as two packets, the first first_packet_size
    // bytes long, numbered from Header.PageSequence. With second_open the
    // second packet is left open for a page behind these to continue it
    // (LayOutPackets).
    int WritePackets(std::int64_t first_packet_size, Platform::TStream& source, Platform::TStream& target,
                     bool second_open = true);

    // The bytes WritePacket and WritePackets produce.
    static std::int64_t PagesSize(std::int64_t count);
    static std::int64_t TwoPacketPagesSize(std::int64_t first_packet_size, std::int64_t total_size,
                                           bool second_open = true);

    // Copies pages from Stream to target with new sequence numbers, starting
    // at first_number, and mended checksums, writing each over the position
    // target stood at (Stream and target may be one stream). Only pages of
    // the template's logical stream are numbered; pages of other streams
    // are copied as they are. Stops behind the page numbered last_number (-1:
    // no limit) or where no whole page follows.
    bool RenumberPages(Platform::TStream& target, std::int64_t last_number, std::int64_t first_number);
    // Creates the reader on source, as RenumberPages up to the end.
    static bool RenumberPagesToEnd(Platform::TStream& source, Platform::TStream& target, std::int64_t first_number);

private:
    bool ReadPage(Platform::TMemoryStream& target, bool whole);
    int WritePages(std::int64_t first_size, std::int64_t second_size, bool second_open, std::uint32_t first_sequence,
                   Platform::TStream& source, Platform::TStream& target);
};

}  // namespace OggTags
