// The cover of an APEv2 tag: a binary item whose key begins with "Cover"
// ("Cover", as inkstamp writes it, or "Cover Art (Front)" and its kin), its
// value a description, a NUL byte, then the image. The front cover is the
// item whose key or description says "Cover Art (Front)".
#include <algorithm>
#include <string_view>
#include <vector>

#include "ApeTags/ApeTag.h"
#include "CoverReaders.h"
#include "Platform/TextEncoding.h"

namespace Lumafetch {

namespace {

constexpr std::string_view kCoverKeyStart = "Cover";
constexpr std::string_view kFrontCoverName = "Cover Art (Front)";

bool IsCoverKey(std::string_view key) {
    return key.size() >= kCoverKeyStart.size() &&
           Platform::SameTextAscii(key.substr(0, kCoverKeyStart.size()), kCoverKeyStart);
}

}  // namespace

void FindApeCover(Platform::TStream& file, TCoverChoice& choice) {
    // The tag's own walk reads the items between its footer and its start,
    // which it checks against the file before reading.
    ApeTags::TAPEv2Tag tag;
    if (tag.LoadFromStream(file) != ApeTags::apeOk) return;
    for (const auto& frame : tag.Frames) {
        if (choice.Settled()) return;
        if (frame->Format != ApeTags::TAPEv2FrameKind::fkBinary || !IsCoverKey(frame->Name)) continue;
        const std::vector<std::uint8_t>& value = frame->Stream.Bytes();
        const auto nul = std::find(value.begin(), value.end(), std::uint8_t{0});
        if (nul == value.end()) continue;
        const std::string_view description(reinterpret_cast<const char*>(value.data()),
                                           static_cast<std::size_t>(nul - value.begin()));
        const bool front = Platform::SameTextAscii(frame->Name, kFrontCoverName) ||
                           Platform::SameTextAscii(description, kFrontCoverName);
        choice.Offer(front ? kFrontCover : kUntypedPicture, std::vector<std::uint8_t>(nul + 1, value.end()));
    }
}

}  // namespace Lumafetch
