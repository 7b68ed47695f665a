/*
 * Reads an APEv2 item in three steps that must run in order, head, key, value, since the value's
 * size comes from the head and its start from the key's end. A step that succeeds moves stream and
 * cursor by the same amount, so the next one can start from either.
 */
#include "ApeTags/ApeItemWalk.h"

#include <algorithm>
#include <cstring>

#include "ApeTags/ApeRecord.h"
#include "Platform/Endian.h"
#include "Platform/ReadUpTo.h"

namespace ApeTags {

bool ReadItemHead(Platform::TStream& stream, Platform::TWalkCursor& cursor, TAPEv2ItemHead& head) {
    std::uint8_t bytes[8];
    if (!cursor.Fits(sizeof bytes) || Platform::ReadUpTo(stream, bytes, sizeof bytes) != sizeof bytes) return false;
    cursor.Advance(sizeof bytes);
    head.ValueSize = Platform::GetLE32(bytes);
    head.Flags = Platform::GetLE32(bytes + 4);
    return true;
}

bool ReadItemKey(Platform::TStream& stream, Platform::TWalkCursor& cursor, std::vector<std::uint8_t>& key) {
    // Read in small blocks rather than one byte per call, never past the
    // limit, then put the stream back right after the NUL.
    key.clear();
    const std::int64_t start = cursor.Position();
    std::uint8_t block[64];
    std::int64_t scanned = 0;
    // cursor.Left() stays fixed during the loop, because the cursor advances only once the NUL is
    // found; scanned does the counting until then.
    while (scanned < cursor.Left()) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sizeof block, cursor.Left() - scanned));
        const std::size_t got = Platform::ReadUpTo(stream, block, want);
        if (got == 0) break;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(block, 0, got));
        const std::size_t used = nul ? static_cast<std::size_t>(nul - block) : got;
        key.insert(key.end(), block, block + used);
        scanned += static_cast<std::int64_t>(got);
        if (nul) {
            // The 1 is the NUL. A key of 70 bytes ends in the second block, so step is 71 although
            // up to 128 bytes were read; hence the seek back.
            const std::int64_t step = static_cast<std::int64_t>(key.size()) + 1;
            stream.SetPosition(start + step);
            cursor.Advance(step);
            return true;
        }
    }
    stream.SetPosition(start);
    key.clear();
    return false;
}

bool ReadItemValue(Platform::TStream& stream, Platform::TWalkCursor& cursor, std::uint32_t size,
                   Platform::TStream* target) {
    if (!cursor.Fits(size)) return false;
    if (size == 0) return true;
    if (target) {
        target->CopyFrom(stream, size);
    } else {
        stream.Seek(size, Platform::SeekOrigin::Current);
    }
    cursor.Advance(size);
    return true;
}

}  // namespace ApeTags
