// Steps of a walk over the items of an APEv2 tag. Each step reads through a
// walk cursor whose limit is the end of the item region (the footer), so no
// step reads past the tag, a claimed size is checked against what is left
// before anything is read, and every item moves the walk forward.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Stream.h"
#include "Platform/WalkCursor.h"

namespace ApeTags {

// Item flags: bits 1-2 hold the value kind, bits 3-31 are reserved.
inline constexpr std::uint32_t kItemKindShift = 1;
inline constexpr std::uint32_t kItemKindMask = 3;
inline constexpr std::uint32_t kItemReservedBits = 0xFFFFFFF8u;
inline constexpr std::uint32_t kItemKindText = 0;
inline constexpr std::uint32_t kItemKindBinary = 1;
inline constexpr std::uint32_t kItemKindExternal = 2;
inline constexpr std::uint32_t kItemKindReserved = 3;

struct TAPEv2ItemHead {
    std::uint32_t ValueSize = 0;
    std::uint32_t Flags = 0;
    std::uint32_t Kind() const { return (Flags >> kItemKindShift) & kItemKindMask; }
};

// Whether a walk that has read `read` items goes on to the next: while the
// footer's count claims more and bytes are left before the footer. A count
// larger than the items present (some taggers write one) thus ends the walk
// where the items end; a tag that holds more items than its count is read
// up to its count.
inline bool MoreItems(const Platform::TWalkCursor& cursor, std::uint32_t read, std::uint32_t count) {
    return read < count && !cursor.AtEnd();
}

// The stream must stand at the cursor's position; each step keeps them
// together. A step answers false, without moving, when its bytes do not fit
// before the cursor's limit or the stream ends early.

// Value size and item flags.
bool ReadItemHead(Platform::TStream& stream, Platform::TWalkCursor& cursor, TAPEv2ItemHead& head);
// The key bytes up to the NUL that ends them; the NUL is passed over.
bool ReadItemKey(Platform::TStream& stream, Platform::TWalkCursor& cursor, std::vector<std::uint8_t>& key);
// Copies a value of size bytes into target (nullptr: passes over it).
bool ReadItemValue(Platform::TStream& stream, Platform::TWalkCursor& cursor, std::uint32_t size,
                   Platform::TStream* target);

}  // namespace ApeTags
