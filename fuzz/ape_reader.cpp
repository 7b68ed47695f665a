// Fuzz target for the APEv2 reader: loading the tag at the end of the input,
// and the check that decides whether a save may write over the tag found
// there. The load ends with one of its codes, puts the stream back, and
// keeps no more value bytes than the input holds; a start the check accepts
// lies inside the input, before the footer; the Lyrics3v2 and ID3v1 blocks
// found behind a tag take exactly the bytes between its footer and the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ApeTags/ApeTag.h"
#include "ApeTags/ApeTagLocation.h"
#include "Platform/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Platform::TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    const std::int64_t start = size > 0 ? data[0] % (static_cast<std::int64_t>(size) + 1) : 0;
    stream.SetPosition(start);

    ApeTags::TAPEv2Tag tag;
    const int result = tag.LoadFromStream(stream);
    switch (result) {
    case 0:
    case 1:
    case 7:
    case 8:
    case 9:
    case 0xFFFF:
        break;
    default:
        std::abort();
    }
    if (stream.Position() != start) std::abort();
    std::int64_t kept = 0;
    for (const auto& frame : tag.Frames) kept += frame->Stream.Size();
    if (kept > static_cast<std::int64_t>(size)) std::abort();

    const ApeTags::TAPEv2Location location = ApeTags::LocateAPEv2Tag(stream);
    ApeTags::TAPEv2Record footer;
    // A footer that is found ends where the kept blocks behind it begin.
    if (location.Found && location.FooterPosition + ApeTags::kRecordSize + location.KeptSize() != location.StreamSize)
        std::abort();
    if (location.KeptSize() > location.StreamSize) std::abort();
    if (location.Found && ApeTags::ReadFooter(stream, location, footer)) {
        const std::int64_t tag_start = ApeTags::VerifiedTagStart(stream, location, footer);
        if (tag_start != -1 && (tag_start < 0 || tag_start > location.FooterPosition)) std::abort();
    }
    return 0;
}
