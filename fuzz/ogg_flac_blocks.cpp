// Fuzz target for the Ogg FLAC block walk: the metadata blocks read from the
// header pages behind the first page. The walk must end on any input, record
// the start of the audio only behind the first page and inside the file, and
// a save planned from what it found must either fill the old header pages
// exactly or rewrite with a padding its block can hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FlacTags/FlacTag.h"
#include "FlacTags/OggFlacSavePlan.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    FlacTags::TFlacTag tag;
    Platform::TMemoryStream file(bytes);
    try {
        tag.LoadFromStream(file, true);
    } catch (const Platform::Exception&) {
        return 0;
    }
    if (tag.Layout.Container != FlacTags::TFlacContainer::OggFlac || tag.Layout.AudioStart == 0) return 0;
    const std::int64_t header_bytes = tag.Layout.AudioStart - tag.Layout.MetadataStart - 79;
    if (header_bytes < 0 || tag.Layout.AudioStart > tag.Layout.FileSize) __builtin_trap();

    // New pages of a few sizes around the old ones.
    const FlacTags::TOggFlacLayout layout{header_bytes, tag.Layout.OggFirstPage.PageSequence,
                                          tag.Layout.OggLastHeaderSequence};
    for (const std::int64_t less : {-1, 0, 32, 33, 34, 300, 4140, 4141}) {
        const std::int64_t pages_size = header_bytes - less;
        if (pages_size < 0) continue;
        const auto plan = FlacTags::PlanOggFlacSave(layout, {pages_size, 1, tag.PaddingSizeToWrite});
        if (plan.Refused || plan.Padding < 0 || plan.Padding > FlacTags::FlacMaxBlockLength) __builtin_trap();
        if (plan.InPlace &&
            (plan.PagesSize != header_bytes || plan.Padding > tag.PaddingSizeToWrite || plan.Shift != 0))
            __builtin_trap();
        if (!plan.InPlace && plan.Padding != tag.PaddingSizeToWrite) __builtin_trap();
    }
    return 0;
}
