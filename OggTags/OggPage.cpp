/*
 * Converts Ogg page headers between bytes and fields, finds where a page ends, updates its
 * sequence number and checksum, and plans how packets are laced into pages. LayOutPackets gives a
 * plan without packet bytes, and LaidOutSize adds up that same plan, so a size worked out
 * beforehand matches pages built from it. The two setters change a finished page in memory and
 * need its whole size.
 */
#include "OggTags/OggPage.h"

#include <algorithm>
#include <cstring>

#include "OggTags/OggCrc.h"
#include "Platform/Endian.h"

namespace OggTags {

std::size_t TOggPageHeader::BodySize() const {
    std::size_t size = 0;
    for (std::size_t i = 0; i < SegmentCount; ++i) size += LacingValues[i];
    return size;
}

void TOggPageHeader::AppendTo(std::vector<std::uint8_t>& out) const {
    out.insert(out.end(), {'O', 'g', 'g', 'S', Version, HeaderType});
    Platform::PutLE64(out, GranulePosition);
    Platform::PutLE32(out, SerialNumber);
    Platform::PutLE32(out, PageSequence);
    Platform::PutLE32(out, Checksum);
    out.push_back(SegmentCount);
    out.insert(out.end(), LacingValues.begin(), LacingValues.begin() + SegmentCount);
}

bool ParsePageHeader(const std::uint8_t* bytes, std::size_t count, TOggPageHeader& header) {
    // The length is tested first, so the signature and byte 26 are read only when the 27 fixed
    // bytes are there. The fields are filled after both length tests, which keeps header untouched
    // on failure.
    if (count < kPageHeaderSize || std::memcmp(bytes, "OggS", 4) != 0 || bytes[4] != 0) return false;
    const std::uint8_t segments = bytes[26];
    if (count < kPageHeaderSize + segments) return false;
    header.Version = bytes[4];
    header.HeaderType = bytes[5];
    header.GranulePosition = Platform::GetLE64(bytes + 6);
    header.SerialNumber = Platform::GetLE32(bytes + 14);
    header.PageSequence = Platform::GetLE32(bytes + 18);
    header.Checksum = Platform::GetLE32(bytes + 22);
    header.SegmentCount = segments;
    header.LacingValues.fill(0);
    std::copy_n(bytes + kPageHeaderSize, segments, header.LacingValues.begin());
    return true;
}

std::size_t PageSizeAt(const std::uint8_t* bytes, std::size_t count) {
    if (count < kPageHeaderSize || std::memcmp(bytes, "OggS", 4) != 0 || bytes[4] != 0) return 0;
    const std::size_t segments = bytes[26];
    if (count < kPageHeaderSize + segments) return 0;
    std::size_t size = kPageHeaderSize + segments;
    // Two segments with lacing values 255 and 10 give 27 + 2 + 265 = 294.
    for (std::size_t i = 0; i < segments; ++i) size += bytes[kPageHeaderSize + i];
    return size;
}

void SetPageSequence(std::uint8_t* page, std::size_t size, std::uint32_t sequence) {
    std::uint8_t change[4];
    for (int i = 0; i < 4; ++i) {
        const auto now = static_cast<std::uint8_t>(sequence >> (8 * i));
        change[i] = page[18 + i] ^ now;
        page[18 + i] = now;
    }
    // The change is zero before byte 18, and leading zeros leave a CRC that starts at 0 at 0. So
    // only the 4 changed bytes and the size - 22 bytes behind them count: 272 for a page of 294.
    // The checksum field is among those, but it counts as 0 before and after.
    const std::uint32_t checksum = Platform::GetLE32(page + 22) ^ OggCrcOfChange(change, 4, size - 22);
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
}

void SetPageChecksum(std::uint8_t* page, std::size_t size) {
    std::memset(page + 22, 0, 4);
    const std::uint32_t checksum = OggCrc(page, size);
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
}

namespace {

// The lacing values of a packet of size bytes: 255 for every whole 255
// bytes, then the rest, which is 0 for a multiple of 255 unless the packet
// is left open.
void AppendLacing(std::vector<std::uint8_t>& values, std::int64_t size, bool open) {
    // 600 gives 255, 255, 90; 510 gives 255, 255, 0, or just 255, 255 when open. An empty closed
    // packet still gets one 0, an empty open one gets no value.
    values.insert(values.end(), static_cast<std::size_t>(size / 255), 255);
    if (size % 255 != 0 || !open) values.push_back(static_cast<std::uint8_t>(size % 255));
}

std::int64_t SumOf(const std::vector<std::uint8_t>& values) {
    std::int64_t sum = 0;
    for (std::uint8_t v : values) sum += v;
    return sum;
}

}  // namespace

std::vector<TLacedPage> LayOutPackets(std::int64_t first_size, std::int64_t second_size, bool second_open) {
    std::vector<TLacedPage> pages;
    std::int64_t left = std::max<std::int64_t>(first_size, 0);
    bool continued = false;
    // Exactly 4335 bytes left do not enter the loop: they are laced below as 17 values of 255 and
    // a closing 0, so the packet ends on that page. Of 5000 bytes, one page takes 4335 here and
    // 665 remain, laced 255, 255, 155.
    while (left > kPacketBytesPerPage) {
        TLacedPage page;
        page.LacingValues.assign(17, 255);
        page.BodySize = kPacketBytesPerPage;
        page.Continued = continued;
        pages.push_back(std::move(page));
        left -= kPacketBytesPerPage;
        continued = true;
    }
    // The page that ends the first packet, then the second packet's values
    // on it and on as many pages behind as they need.
    std::vector<std::uint8_t> values;
    AppendLacing(values, left, false);
    if (second_size >= 0) AppendLacing(values, second_size, second_open);
    std::size_t at = 0;
    do {
        TLacedPage page;
        const std::size_t take = std::min(kMaxSegments, values.size() - at);
        page.LacingValues.assign(values.begin() + static_cast<std::ptrdiff_t>(at),
                                 values.begin() + static_cast<std::ptrdiff_t>(at + take));
        page.BodySize = SumOf(page.LacingValues);
        page.Continued = continued;
        page.PacketEnds =
            std::any_of(page.LacingValues.begin(), page.LacingValues.end(), [](std::uint8_t v) { return v < 255; });
        // A final 255 means the packet runs on, so the next page of the plan has to be marked as
        // continued.
        continued = !page.LacingValues.empty() && page.LacingValues.back() == 255;
        pages.push_back(std::move(page));
        at += take;
    } while (at < values.size());
    return pages;
}

std::int64_t LaidOutSize(const std::vector<TLacedPage>& pages) {
    std::int64_t size = 0;
    for (const TLacedPage& page : pages)
        size += static_cast<std::int64_t>(kPageHeaderSize + page.LacingValues.size()) + page.BodySize;
    return size;
}

}  // namespace OggTags
