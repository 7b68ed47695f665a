/*
 * Builds exact transfers and copies on the partial Read and Write of the concrete streams. Short
 * transfers are repeated until the count is used up; one that moves nothing throws, and what was
 * moved before it stays moved.
 */
#include "Stream.h"

#include <algorithm>
#include <memory>

#include "Exceptions.h"

namespace Platform {

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const std::size_t got = Read(out, count);
        if (got == 0) throw EReadError();
        out += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const std::size_t put = Write(in, count);
        if (put == 0) throw EWriteError();
        in += put;
        count -= put;
    }
}

std::vector<std::uint8_t> TStream::ReadBytes(std::size_t count) {
    // The clamp to 0 matters when the position is past the end: a negative remainder cast to
    // unsigned would be huge and let the count through.
    if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(std::max<std::int64_t>(Remaining(), 0)))
        throw EReadError();
    std::vector<std::uint8_t> bytes(count);
    ReadBuffer(bytes.data(), count);
    return bytes;
}

void TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count <= 0 || CopyDirectlyFrom(source, count)) return;
    constexpr std::size_t kBlock = 1 << 20;
    // Left uninitialised on purpose of cost: ReadBuffer fills each chunk before it is written.
    std::unique_ptr<std::uint8_t[]> block(
        new std::uint8_t[static_cast<std::size_t>(std::min<std::int64_t>(count, kBlock))]);
    while (count > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, kBlock));
        source.ReadBuffer(block.get(), chunk);
        WriteBuffer(block.get(), chunk);
        count -= static_cast<std::int64_t>(chunk);
    }
}

bool TStream::CopyDirectlyFrom(TStream&, std::int64_t) { return false; }

}  // namespace Platform
