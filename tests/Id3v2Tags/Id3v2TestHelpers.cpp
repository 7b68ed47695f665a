#include "Id3v2TestHelpers.h"

#include "Platform/Endian.h"

namespace id3test {

test::Bytes OldTag(std::uint8_t version, const std::string& id, const std::string& text, std::uint32_t padding,
                   bool footer) {
    test::Bytes frame(id.begin(), id.end());
    // Encoding byte 0 and Latin-1 text; for small sizes plain and syncsafe agree.
    const std::uint32_t content = static_cast<std::uint32_t>(text.size()) + 1;
    Platform::PutBE32(frame, content);
    Platform::PutBE16(frame, 0);
    frame.push_back(0);
    frame.insert(frame.end(), text.begin(), text.end());
    frame.insert(frame.end(), padding, 0);
    const std::uint32_t body = static_cast<std::uint32_t>(frame.size());
    auto tag = test::Concat(test::Id3v2Header(version, footer ? 0x10 : 0, body), frame);
    if (footer) {
        auto foot = test::Id3v2Header(version, 0x10, body);
        foot[0] = '3';
        foot[1] = 'D';
        foot[2] = 'I';
        tag = test::Concat(tag, foot);
    }
    return tag;
}

}  // namespace id3test
