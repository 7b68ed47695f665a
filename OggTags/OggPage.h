// Ogg pages as bytes (RFC 3533): the header, where a page ends, how packets
// are laced into pages, and the page sizes that lacing gives. Nothing here
// reads a file or knows a codec.
//
//   0  "OggS"            14 serial number (LE32)
//   4  version (0)       18 page sequence number (LE32)
//   5  header type       22 checksum (LE32, OggCrc.h)
//   6  granule (LE64)    26 segment count, then that many lacing values,
//                           then the body (the sum of the lacing values)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OggTags {

constexpr std::size_t kPageHeaderSize = 27;
constexpr std::size_t kMaxSegments = 255;
constexpr std::size_t kMaxPageSize = kPageHeaderSize + kMaxSegments + kMaxSegments * 255;
// Bytes of a packet that a page carries while the packet goes on behind it:
// 17 lacing values of 255.
constexpr std::int64_t kPacketBytesPerPage = 17 * 255;

enum : std::uint8_t {
    kPageContinued = 0x01,  // the page continues a packet of the page before
    kPageFirst = 0x02,      // first page of its logical stream
    kPageLast = 0x04,       // last page of its logical stream
};

// The granule position of a page on which no packet ends.
constexpr std::uint64_t kNoGranule = ~std::uint64_t{0};

// A page header as fields; LacingValues holds SegmentCount values.
struct TOggPageHeader {
    std::uint8_t Version = 0;
    std::uint8_t HeaderType = 0;
    std::uint64_t GranulePosition = 0;
    std::uint32_t SerialNumber = 0;
    std::uint32_t PageSequence = 0;
    std::uint32_t Checksum = 0;
    std::uint8_t SegmentCount = 0;
    std::array<std::uint8_t, kMaxSegments> LacingValues{};

    std::size_t HeaderSize() const { return kPageHeaderSize + SegmentCount; }
    std::size_t BodySize() const;
    // Whether the last packet on the page goes on in the next page (the last
    // lacing value is 255). A page without segments does not end one either.
    bool EndsOpen() const { return SegmentCount == 0 || LacingValues[SegmentCount - 1] == 255; }

    // The 27 fixed bytes and the lacing values, as they stand in a page.
    void AppendTo(std::vector<std::uint8_t>& out) const;
};

// The header of the page at bytes, when count bytes hold at least its fixed
// part and lacing values and it begins "OggS" with version 0. Returns false
// otherwise (header untouched).
bool ParsePageHeader(const std::uint8_t* bytes, std::size_t count, TOggPageHeader& header);

// The whole size of the page at bytes (header, lacing values, body) when
// count bytes hold the header and lacing values; 0 when they do not or the
// bytes do not begin a page. The body itself may lie beyond count.
std::size_t PageSizeAt(const std::uint8_t* bytes, std::size_t count);

// Puts sequence into a whole page of size bytes and mends its checksum for
// the change alone, without reading the body: a page whose checksum was
// right stays right, and one whose checksum was wrong stays wrong.
void SetPageSequence(std::uint8_t* page, std::size_t size, std::uint32_t sequence);

// Computes the checksum of the whole page and stores it at byte 22.
void SetPageChecksum(std::uint8_t* page, std::size_t size);

// One page of a lacing plan.
struct TLacedPage {
    std::vector<std::uint8_t> LacingValues;
    std::int64_t BodySize = 0;
    bool Continued = false;   // begins inside a packet
    bool PacketEnds = false;  // some packet ends on it
};

// How a packet of first_size bytes, followed by a second of second_size
// bytes (none when negative), is laced into pages. While more than 4335
// bytes of the first packet are left, a page takes 4335 of them; the page
// with the rest takes as much of the second packet as 255 lacing values
// allow, and further pages take up to 255 values each. A packet whose size
// is a multiple of 255 is closed by a lacing value of 0, except a second
// packet marked open: it goes on in a page that is not written here.
std::vector<TLacedPage> LayOutPackets(std::int64_t first_size, std::int64_t second_size = -1, bool second_open = false);

// The bytes the pages of a plan take.
std::int64_t LaidOutSize(const std::vector<TLacedPage>& pages);

}  // namespace OggTags
