/*
 * Encodes three bytes at a time into four characters, and decodes by gathering six bits per
 * character until four characters make three bytes. What is left of an incomplete last group is
 * settled after the decoding loop.
 */
#include "Base64.h"

namespace Platform {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string Base64Encode(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((count + 2) / 3 * 4);
    for (std::size_t i = 0; i < count; i += 3) {
        const std::uint32_t a = bytes[i];
        const std::uint32_t b = i + 1 < count ? bytes[i + 1] : 0;
        const std::uint32_t c = i + 2 < count ? bytes[i + 2] : 0;
        // Bytes missing at the end count as zero bits here, and "=" takes the place of the
        // characters that would hold nothing else: the single byte 77 becomes "TQ==".
        const std::uint32_t group = a << 16 | b << 8 | c;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += i + 1 < count ? kAlphabet[group >> 6 & 63] : '=';
        out += i + 2 < count ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int filled = 0;
    int padding = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = Sextet(c);
        // Once a "=" was seen, a further alphabet character makes the text invalid.
        if (value < 0 || padding > 0) return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (++filled == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            filled = 0;
        }
    }
    // One character left over holds six bits, too few for a byte.
    if (filled == 1 || padding > 2) return std::nullopt;
    // Twelve bits hold one byte and four spare bits: "TQ" gives 19 << 6 | 16 = 1232, and 1232 >> 4
    // = 77.
    if (filled == 2) out.push_back(static_cast<std::uint8_t>(group >> 4));
    // Eighteen bits hold two bytes and two spare bits, hence the shifts by 10 and 2.
    if (filled == 3) {
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return out;
}

}  // namespace Platform
