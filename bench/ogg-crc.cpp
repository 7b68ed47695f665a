// Throughput of the Ogg page checksum, and of the page walk that a save
// which renumbers runs over every page behind the header.
//
//   ogg-crc [MEGABYTES]   (default 256)
//
// Prints the best of five runs of each, in GB/s (10^9 bytes a second).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "OggTags/OggCrc.h"
#include "OggTags/OggPage.h"
#include "OggTags/OggPageWalk.h"
#include "Platform/MemoryStream.h"

namespace {

template <typename Run>
double BestSeconds(Run&& run) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Pages of 4 KiB bodies (about what Opus and Vorbis encoders write) with
// right checksums, filling about size bytes.
std::vector<std::uint8_t> Pages(std::size_t size) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size + OggTags::kMaxPageSize);
    std::mt19937 random(7);
    for (std::uint32_t sequence = 0; bytes.size() < size; ++sequence) {
        OggTags::TOggPageHeader header;
        header.SerialNumber = 1;
        header.PageSequence = sequence;
        header.SegmentCount = 17;
        std::fill_n(header.LacingValues.begin(), 16, 255);
        header.LacingValues[16] = 16;
        const std::size_t at = bytes.size();
        header.AppendTo(bytes);
        for (std::size_t i = 0; i < header.BodySize(); ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
        OggTags::SetPageChecksum(bytes.data() + at, bytes.size() - at);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const std::vector<std::uint8_t> pages = Pages(megabytes << 20);
    const double gigabytes = static_cast<double>(pages.size()) / 1e9;

    volatile std::uint32_t sink = 0;
    const double crc = BestSeconds([&] { sink = OggTags::OggCrc(pages.data(), pages.size()); });
    std::printf("checksum over %zu MiB:               %6.2f GB/s\n", megabytes, gigabytes / crc);

    // The walk that renumbers: every page found, its number moved and its
    // checksum mended (no copy: a memory stream stands for the file).
    Platform::TMemoryStream stream(pages);
    const double walk = BestSeconds([&] {
        OggTags::TPageWalk pages_walk(stream, 0, stream.Size());
        std::uint32_t number = 1;
        while (pages_walk.Next()) OggTags::SetPageSequence(pages_walk.Page(), pages_walk.PageSize(), number++);
        sink = number;
    });
    std::printf("page walk with new numbers, %zu MiB: %6.2f GB/s\n", megabytes, gigabytes / walk);
    return 0;
}
