#include "Id3v2TestHelpers.h"

#include <cstdio>
#include <filesystem>

#include "Platform/Endian.h"

namespace id3test {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::uint8_t> TagHeader(std::uint8_t version, std::uint8_t flags, std::uint32_t body_size) {
    return {'I', 'D', '3', version, 0, flags,
            static_cast<std::uint8_t>(body_size >> 21 & 0x7F), static_cast<std::uint8_t>(body_size >> 14 & 0x7F),
            static_cast<std::uint8_t>(body_size >> 7 & 0x7F), static_cast<std::uint8_t>(body_size & 0x7F)};
}

std::vector<std::uint8_t> OldTag(std::uint8_t version, const std::string& id, const std::string& text,
                                 std::uint32_t padding, bool footer) {
    std::vector<std::uint8_t> frame(id.begin(), id.end());
    const std::uint32_t content = static_cast<std::uint32_t>(text.size()) + 1;  // encoding byte 0 + Latin-1 text
    Platform::PutBE32(frame, content);  // small sizes: plain and syncsafe agree
    Platform::PutBE16(frame, 0);
    frame.push_back(0);
    frame.insert(frame.end(), text.begin(), text.end());
    frame.insert(frame.end(), padding, 0);
    const std::uint32_t body = static_cast<std::uint32_t>(frame.size());
    auto tag = Concat(TagHeader(version, footer ? 0x10 : 0, body), frame);
    if (footer) {
        auto foot = TagHeader(version, 0x10, body);
        foot[0] = '3';
        foot[1] = 'D';
        foot[2] = 'I';
        tag = Concat(tag, foot);
    }
    return tag;
}

std::vector<std::uint8_t> Id3v1Block(const std::string& title) {
    std::vector<std::uint8_t> block{'T', 'A', 'G'};
    block.insert(block.end(), title.begin(), title.end());
    block.resize(128, 0);
    block[127] = 12;  // genre
    return block;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace id3test
