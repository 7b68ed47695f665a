/*
 * Computes the sizes and the shift of a save without touching a file. PlanMp4Save first tries the
 * old room and otherwise sizes meta, udta and moov from the inside out. For a rebuild that moves
 * data, Mp4PaddingRoom then gives the limits for more padding, and PlanMp4SaveWithPadding plans
 * again with the amount chosen.
 */
#include "Mp4Tags/Mp4SavePlan.h"

#include <algorithm>

namespace Mp4Tags {

namespace {

constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;

TMp4SavePlan Refuse(TMp4Result code) {
    TMp4SavePlan plan;
    plan.RefuseCode = code;
    return plan;
}

// A container keeps the header form it had; a 32-bit header cannot take a
// size past 32 bits.
bool Fits(std::uint64_t size, std::uint32_t header_length) { return header_length == 16 || size <= kMax32; }

}  // namespace

TMp4SavePlan PlanMp4Save(const TMp4PlanInput& in) {
    if (in.ItemListSize == 0) return Refuse(Mp4ResultNoItems);
    if (in.ItemListSize > kMax32) return Refuse(Mp4ResultTooLarge);

    TMp4SavePlan plan;
    // The extra 8 bytes are the header of the free atom that fills the rest. With a room of 1000,
    // a list of 900 leaves a FreeBody of 92, a list of 992 leaves 0, and one of 993 needs a
    // rebuild.
    if (in.MetaFound && in.HdlrFound && !in.MetaWithoutVersion && in.RoomSize >= in.ItemListSize + 8) {
        plan.How = TMp4SavePlan::Route::InPlace;
        plan.FreeBody = in.RoomSize - in.ItemListSize - 8;
        return plan;
    }

    plan.How = TMp4SavePlan::Route::Rebuild;
    plan.FreeBody = in.Padding;
    plan.AddHandler = !in.HdlrFound;
    const std::uint64_t items = in.ItemListSize + 8 + in.Padding;
    const std::uint64_t handler = plan.AddHandler ? Mp4HandlerAtomSize : 0;
    const std::uint64_t version = in.MetaWithoutVersion ? 4 : 0;
    // The old room is taken out and the new list with its free atom put in. A meta of 600 with a
    // room of 400, a handler and version present, a list of 500 and padding of 1000 becomes 600 -
    // 400 + 1508 = 1708.
    plan.NewMetaSize = in.MetaFound ? in.MetaSize + version - in.RoomSize + handler + items : 8 + 4 + handler + items;
    plan.NewUdtaSize =
        in.UdtaFound ? in.UdtaSize - (in.MetaFound ? in.MetaSize : 0) + plan.NewMetaSize : 8 + plan.NewMetaSize;
    plan.NewMoovSize = in.MoovSize - (in.UdtaFound ? in.UdtaSize : 0) + plan.NewUdtaSize;
    if (!Fits(plan.NewMetaSize, in.MetaFound ? in.MetaHeaderLength : 8) ||
        !Fits(plan.NewUdtaSize, in.UdtaFound ? in.UdtaHeaderLength : 8) || !Fits(plan.NewMoovSize, in.MoovHeaderLength))
        return Refuse(Mp4ResultTooLarge);

    const std::int64_t growth = static_cast<std::int64_t>(plan.NewMoovSize) - static_cast<std::int64_t>(in.MoovSize);
    plan.Shift = growth;
    if (in.FreeAfterMoovSize > 0) {
        // What is left must still hold an 8-byte header. For a growth of 1108, a free atom of 2000
        // shrinks to 892 and nothing moves; one of 1000 is dropped and the media moves by 108.
        const std::int64_t left = static_cast<std::int64_t>(in.FreeAfterMoovSize) - growth;
        if (left >= 8 && static_cast<std::uint64_t>(left) <= kMax32) {
            plan.FreeBehindMoov = TMp4SavePlan::FreeAfterMoov::Shrink;
            plan.NewFreeAfterMoovSize = static_cast<std::uint64_t>(left);
            plan.Shift = 0;
        } else {
            plan.FreeBehindMoov = TMp4SavePlan::FreeAfterMoov::Drop;
            plan.Shift = growth - static_cast<std::int64_t>(in.FreeAfterMoovSize);
        }
    }
    return plan;
}

Platform::TPaddingRoom Mp4PaddingRoom(const TMp4SavePlan& plan, std::uint64_t moved_bytes,
                                      std::uint64_t offsets32_end) {
    Platform::TPaddingRoom room;
    if (plan.How != TMp4SavePlan::Route::Rebuild || plan.Shift == 0) return room;
    room.Shift = plan.Shift;
    room.MovedBytes = static_cast<std::int64_t>(moved_bytes);
    room.MaxExtra = static_cast<std::int64_t>(kMax32) - 8 - static_cast<std::int64_t>(plan.FreeBody);
    // offsets32_end - 1 is the last byte an offset can point at; after the shift and the extra
    // padding it must still fit in 32 bits.
    if (offsets32_end > 0 && plan.Shift > 0)
        room.MaxExtra = std::min(room.MaxExtra, static_cast<std::int64_t>(kMax32) -
                                                    static_cast<std::int64_t>(offsets32_end - 1) - plan.Shift);
    return room;
}

TMp4SavePlan PlanMp4SaveWithPadding(const TMp4PlanInput& input, const TMp4SavePlan& plan, std::int64_t extra) {
    if (extra <= 0) return plan;
    TMp4PlanInput grown_input = input;
    grown_input.Padding += static_cast<std::uint64_t>(extra);
    const TMp4SavePlan grown = PlanMp4Save(grown_input);
    // Padding plays no part in the in-place test, so an in-place plan also comes back unchanged.
    return grown.How == TMp4SavePlan::Route::Rebuild ? grown : plan;
}

}  // namespace Mp4Tags
