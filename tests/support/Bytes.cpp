/*
 * Converts between bytes and hex text and builds small tag blocks in memory.
 */
#include "support/Bytes.h"

namespace test {

std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes FromHex(const std::string& hex) {
    std::string digits;
    for (const char c : hex)
        if (c != ' ') digits += c;
    Bytes out;
    // Digits are taken in pairs, so an odd last one is dropped: "01 F" gives just 01.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Id3v2Header(std::uint8_t version, std::uint8_t flags, std::uint32_t body_size) {
    Bytes header{'I', 'D', '3', version, 0, flags};
    // Seven bits go into each byte, highest first: 257 becomes 00 00 02 01. Bits above the 28th
    // are lost.
    for (int shift = 21; shift >= 0; shift -= 7) header.push_back(static_cast<std::uint8_t>(body_size >> shift & 0x7F));
    return header;
}

Bytes Id3v1Block(const std::string& title) {
    Bytes block = TextBytes("TAG" + title);
    // Pads with zeros, or cuts a title that runs past the block's end.
    block.resize(128, 0);
    block[127] = 12;  // genre
    return block;
}

}  // namespace test
