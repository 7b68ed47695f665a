// Where a new item list goes, decided from numbers alone: over the room of
// the old item list and the free space behind it when it fits there (with a
// handler atom already in place, in a meta of the usual form), otherwise in a rebuilt file whose
// moov/udta/meta grow or shrink by the same amount. A free atom behind moov
// takes up the change when it can, so the media data does not move; when it
// cannot, everything behind moov moves by the shift.
#pragma once

#include <cstdint>

#include "Mp4Tags/Mp4Tag.h"
#include "Platform/SavePlan.h"

namespace Mp4Tags {

// Size of the handler atom a meta gets when it has none.
constexpr std::uint64_t Mp4HandlerAtomSize = 33;

struct TMp4PlanInput {
    std::uint64_t MoovSize = 0;
    std::uint32_t MoovHeaderLength = 8;
    bool UdtaFound = false;
    std::uint64_t UdtaSize = 0;
    std::uint32_t UdtaHeaderLength = 8;
    bool MetaFound = false;
    std::uint64_t MetaSize = 0;
    std::uint32_t MetaHeaderLength = 8;
    bool HdlrFound = false;
    // A meta of the older form, without version and flags (QuickTime, phones):
    // readers of item lists find none in it, so it gets them in a rebuild.
    bool MetaWithoutVersion = false;
    std::uint64_t RoomSize = 0;                 // old item list and the free atoms behind it
    std::uint64_t FreeAfterMoovSize = 0;        // 0: no free atom directly behind moov
    std::uint64_t ItemListSize = 0;             // the new ilst atom, header included
    std::uint64_t Padding = Mp4DefaultPadding;  // zero bytes of the free atom of a rebuild
};

struct TMp4SavePlan {
    enum class Route { InPlace, Rebuild, Refuse };
    enum class FreeAfterMoov { None, Shrink, Drop };

    Route How = Route::Refuse;
    TMp4Result RefuseCode = Mp4ResultOk;
    std::uint64_t FreeBody = 0;  // zero bytes of the free atom behind the new item list
    // Rebuild only:
    std::uint64_t NewMoovSize = 0;
    std::uint64_t NewUdtaSize = 0;
    std::uint64_t NewMetaSize = 0;
    bool AddHandler = false;
    FreeAfterMoov FreeBehindMoov = FreeAfterMoov::None;
    std::uint64_t NewFreeAfterMoovSize = 0;  // Shrink: the free atom's new size
    std::int64_t Shift = 0;                  // how far everything behind moov moves
};

TMp4SavePlan PlanMp4Save(const TMp4PlanInput& input);

// Where a rebuild's free atom behind the items may grow (Platform's rule
// then picks the padding that moves the media by whole blocks):
// moved_bytes: how much of the file moves by the shift; offsets32_end: the
// end of the data that 32-bit chunk offsets point into (the file's length),
// 0 when every table has 64-bit entries. The free atom must stay within 32
// bits, and so must every moved 32-bit chunk offset. Nothing grows for a
// plan that moves nothing.
Platform::TPaddingRoom Mp4PaddingRoom(const TMp4SavePlan& plan, std::uint64_t moved_bytes, std::uint64_t offsets32_end);

// The rebuild with extra more bytes in the free atom behind the items: the
// containers grow and the chunk offsets move by the same amount. The plan as
// it was when extra is 0 or the grown one would not hold (a container past
// 32 bits).
TMp4SavePlan PlanMp4SaveWithPadding(const TMp4PlanInput& input, const TMp4SavePlan& plan, std::int64_t extra);

}  // namespace Mp4Tags
