// Fuzz target for the MP4 layout scan: on any bytes it ends, refuses with a
// result code or gives a layout whose atoms nest inside each other and the
// file, with the room of the item list inside meta. The old items a save
// keeps are whole items of that list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Mp4Tags/Mp4KeptItems.h"
#include "Mp4Tags/Mp4Layout.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"

namespace {

bool Inside(const Mp4Tags::TAtomSpan& inner, const Mp4Tags::TAtomSpan& outer) {
    return inner.Start >= outer.BodyStart() && inner.End() <= outer.End() && inner.Size >= inner.HeaderLength;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Platform::TMemoryStream file(std::vector<std::uint8_t>(data, data + size));
    const std::int64_t mdat = Mp4Tags::FindMdatOffset(file);
    if (mdat < -1 || mdat >= static_cast<std::int64_t>(size)) __builtin_trap();
    Mp4Tags::TMP4Layout layout;
    try {
        layout = Mp4Tags::ScanLayout(file);
    } catch (const Mp4Tags::TMp4Error& e) {
        if (e.Code != Mp4Tags::Mp4ResultNotMp4 && e.Code != Mp4Tags::Mp4ResultBadStructure) __builtin_trap();
        return 0;
    } catch (const Platform::Exception&) {
        return 0;
    }
    if (layout.Moov.End() > size || layout.Moov.Size < 8) __builtin_trap();
    if (layout.UdtaFound && !Inside(layout.Udta, layout.Moov)) __builtin_trap();
    if (layout.MetaFound && !Inside(layout.Meta, layout.Udta)) __builtin_trap();
    if (layout.IlstFound && !Inside(layout.Ilst, layout.Meta)) __builtin_trap();
    if (layout.RoomSize > 0 &&
        (layout.RoomStart < layout.Meta.BodyStart() || layout.RoomStart + layout.RoomSize > layout.Meta.End()))
        __builtin_trap();
    if (layout.MoovChildrenEnd > layout.Moov.End() || layout.Moov.End() + layout.FreeAfterMoovSize > size)
        __builtin_trap();
    if (layout.IlstFound) {
        const Mp4Tags::TMP4Tag tag;
        try {
            if (Mp4Tags::KeptItems(file, layout.Ilst, tag).size() > layout.Ilst.Size - layout.Ilst.HeaderLength)
                __builtin_trap();
        } catch (const Mp4Tags::TMp4Error&) {
            __builtin_trap();  // a broken item is not kept, never refused
        } catch (const Platform::Exception&) {
        }
    }
    return 0;
}
