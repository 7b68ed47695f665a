// Fuzz target for the Ogg page layer: reading pages one by one, the buffered
// walk over them and renumbering them must end on any input, agree on where
// each page ends, and never run past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OggTags/OggPage.h"
#include "OggTags/OggPageWalk.h"
#include "OggTags/OggStream.h"
#include "Platform/MemoryStream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Page by page through the page class: the whole pages, one after the
// other. Returns where each page ends.
std::vector<std::int64_t> PageEnds(const Bytes& bytes) {
    std::vector<std::int64_t> ends;
    Platform::TMemoryStream stream(bytes);
    OggTags::TOGGStream pages(&stream);
    Platform::TMemoryStream page;
    std::int64_t at = 0;
    while (pages.CopyPage(page)) {
        const std::int64_t now = stream.Position();
        if (now <= at || now > static_cast<std::int64_t>(bytes.size())) std::abort();
        if (page.Size() != now) std::abort();
        at = now;
        ends.push_back(now);
    }
    if (stream.Position() != at) std::abort();
    return ends;
}

// The buffered walk finds the same pages.
void CheckWalkFindsThePages(const Bytes& bytes, const std::vector<std::int64_t>& ends) {
    Platform::TMemoryStream stream(bytes);
    OggTags::TPageWalk walk(stream, 0, static_cast<std::int64_t>(bytes.size()));
    std::size_t index = 0;
    while (walk.Next()) {
        if (index >= ends.size()) std::abort();
        if (walk.PageOffset() + static_cast<std::int64_t>(walk.PageSize()) != ends[index]) std::abort();
        if (OggTags::PageSizeAt(walk.Page(), walk.PageSize()) != walk.PageSize()) std::abort();
        ++index;
    }
    if (index != ends.size()) std::abort();
}

// Renumbering in place keeps every byte but the numbers and checksums
// (header bytes 18 to 25 of each page).
void CheckRenumberingKeepsTheRest(const Bytes& bytes, const std::vector<std::int64_t>& ends) {
    Platform::TMemoryStream stream(bytes);
    OggTags::TOGGStream pages(&stream);
    pages.RenumberPages(stream, -1, 7);
    if (stream.Size() != static_cast<std::int64_t>(bytes.size())) std::abort();
    const auto& after = stream.Bytes();
    std::int64_t start = 0;
    for (const std::int64_t end : ends) {
        for (std::int64_t i = start; i < end; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const bool number_or_checksum = i - start >= 18 && i - start < 26;
            if (!number_or_checksum && after[at] != bytes[at]) std::abort();
        }
        start = end;
    }
}

// Lacing of two packets with sizes taken from the input.
void CheckLacing(const std::uint8_t* data) {
    const std::int64_t first = (data[0] << 8 | data[1]) * 3;
    const std::int64_t second = (data[2] << 8 | data[3]) * 5 - 1;
    const auto laid = OggTags::LayOutPackets(first, second, data[0] & 1);
    std::int64_t body = 0;
    for (const auto& page : laid) {
        if (page.LacingValues.size() > 255) std::abort();
        body += page.BodySize;
    }
    if (body != first + (second < 0 ? 0 : second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    const std::vector<std::int64_t> ends = PageEnds(bytes);
    CheckWalkFindsThePages(bytes, ends);
    CheckRenumberingKeepsTheRest(bytes, ends);
    if (size >= 4) CheckLacing(data);
    return 0;
}
