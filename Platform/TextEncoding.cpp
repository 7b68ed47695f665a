/*
 * Decodes UTF-8 into code points and encodes it back, and builds the UTF-8 and UTF-16 encodings on
 * that pair. Reading UTF-8 goes through DecodeUtf8At, which steps one sequence at a time, and
 * writing it goes through AppendUtf8. Both put U+FFFD in place of what is not a valid code point,
 * so text that has passed through either is well-formed. The encoding objects hold no state that
 * changes after construction, so one shared instance of each serves every caller.
 */
#include "TextEncoding.h"

namespace Platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

class Utf8Encoding : public TEncoding {
public:
    std::vector<std::uint8_t> GetBytes(std::string_view text) const override {
        // Normalise malformed input so the bytes written are always valid UTF-8.
        const std::string clean = CodePointsToUtf8(Utf8ToCodePoints(text));
        return {clean.begin(), clean.end()};
    }
    std::string GetString(const std::uint8_t* bytes, std::size_t count) const override {
        // The same round trip as in GetBytes repairs malformed bytes. A leading EF BB BF would
        // decode to U+FEFF and stay in the text, so the mark must be taken off before the call.
        return CodePointsToUtf8(Utf8ToCodePoints(std::string_view(reinterpret_cast<const char*>(bytes), count)));
    }
    std::vector<std::uint8_t> GetPreamble() const override { return {0xEF, 0xBB, 0xBF}; }
};

class Utf16Encoding : public TEncoding {
public:
    explicit Utf16Encoding(bool big_endian) : big_(big_endian) {}
    std::vector<std::uint8_t> GetBytes(std::string_view text) const override {
        std::vector<std::uint8_t> out;
        // Two output bytes per input byte is the upper bound: ASCII turns 1 byte into 2, a
        // four-byte sequence into 4, and a malformed byte into the 2 of U+FFFD.
        out.reserve(text.size() * 2);
        auto unit = [&](char32_t u) {
            const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u);
            out.push_back(big_ ? hi : lo);
            out.push_back(big_ ? lo : hi);
        };
        for (char32_t c : Utf8ToCodePoints(text)) {
            // Beyond U+FFFF a surrogate pair is needed. U+1F600 less 0x10000 is 0xF600; its upper
            // ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00. The decoder lets no
            // surrogate through, so the other branch can write the value as it is.
            if (c >= 0x10000) {
                c -= 0x10000;
                unit(0xD800 + (c >> 10));
                unit(0xDC00 + (c & 0x3FF));
            } else {
                unit(c);
            }
        }
        return out;
    }
    std::string GetString(const std::uint8_t* bytes, std::size_t count) const override {
        std::string out;
        auto unit = [&](std::size_t i) -> char32_t {
            return big_ ? char32_t(bytes[i] << 8 | bytes[i + 1]) : char32_t(bytes[i + 1] << 8 | bytes[i]);
        };
        std::size_t i = 0;
        for (; i + 1 < count; i += 2) {
            char32_t c = unit(i);
            // The second unit is read only when both its bytes, i + 2 and i + 3, lie inside the
            // input.
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < count) {
                const char32_t low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                    // Together with the loop's own step this passes the four bytes of the pair.
                    // When the second unit is no low surrogate, i stays, so that unit is decoded
                    // by itself in the next round.
                    i += 2;
                    continue;
                }
            }
            AppendUtf8(out, IsSurrogate(c) ? kReplacement : c);
        }
        if (i < count) AppendUtf8(out, kReplacement);  // a dangling odd byte
        return out;
    }
    std::vector<std::uint8_t> GetPreamble() const override {
        return big_ ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
    }

private:
    bool big_;
};

}  // namespace

// The lead byte carries the length mark and the top bits, and each later byte six more bits.
// U+20AC takes the three-byte branch and gives E2 82 AC. The check comes first because surrogates
// would otherwise be written as three-byte sequences that UTF-8 forbids.
void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || IsSurrogate(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// How many continuation bytes follow a lead byte; -1 for a byte that starts
// no sequence.
int Utf8ContinuationBytes(unsigned char lead) {
    if (lead < 0x80) return 0;
    if ((lead & 0xE0) == 0xC0) return 1;
    if ((lead & 0xF0) == 0xE0) return 2;
    if ((lead & 0xF8) == 0xF0) return 3;
    return -1;
}

struct TDecodedPoint {
    char32_t Point;
    std::size_t Length;
};

// The code point that starts at text[at]. A stray, cut-off, overlong or
// out-of-range sequence, or a surrogate, gives U+FFFD for its first byte
// alone, so that decoding goes on at the next byte.
TDecodedPoint DecodeUtf8At(std::string_view text, std::size_t at) {
    constexpr TDecodedPoint kMalformed{kReplacement, 1};
    const auto lead = static_cast<unsigned char>(text[at]);
    const int extra = Utf8ContinuationBytes(lead);
    // The last byte needed is at + extra, so it must lie below the size: E2 82 at the very end has
    // extra 2 and only one byte after the lead. The negative case is tested first, since it must
    // not reach the cast or index the tables below.
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size()) return kMalformed;
    static constexpr unsigned char kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    // Both tables are indexed by the number of continuation bytes. A value below the smallest for
    // its length is overlong: C0 80 decodes to 0, under 0x80, and is refused.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    char32_t c = lead & kLeadBits[extra];
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) return kMalformed;
        c = c << 6 | (next & 0x3F);
    }
    if (c < kSmallest[extra] || c > 0x10FFFF || IsSurrogate(c)) return kMalformed;
    return {c, static_cast<std::size_t>(extra) + 1};
}

}  // namespace

std::u32string Utf8ToCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    // Length is at least 1, so the loop ends on any input, and there are never more code points
    // than bytes.
    for (std::size_t i = 0; i < text.size();) {
        const TDecodedPoint decoded = DecodeUtf8At(text, i);
        out += decoded.Point;
        i += decoded.Length;
    }
    return out;
}

bool IsUtf8Text(std::string_view text) {
    bool beyond_ascii = false;
    for (std::size_t i = 0; i < text.size();) {
        const TDecodedPoint decoded = DecodeUtf8At(text, i);
        // The length tells an error from a genuine U+FFFD in the text, which is stored as EF BF BD
        // and so has length 3.
        if (decoded.Point == kReplacement && decoded.Length == 1) return false;  // malformed
        beyond_ascii |= decoded.Point >= 0x80;
        i += decoded.Length;
    }
    return beyond_ascii;
}

std::string CodePointsToUtf8(const std::u32string& points) {
    std::string out;
    out.reserve(points.size());
    for (char32_t c : points) AppendUtf8(out, c);
    return out;
}

std::string LowerAscii(std::string text) {
    // The bytes of multi-byte UTF-8 sequences lie outside the ASCII range, so they never match and
    // the text stays valid UTF-8.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    // Changing ASCII case keeps the length, so unequal sizes settle the answer before any copy is
    // made.
    return a.size() == b.size() && LowerAscii(std::string(a)) == LowerAscii(std::string(b));
}

const TEncoding& TEncoding::UTF8() {
    // Built on the first call, which C++ makes thread-safe, and kept until the program exits, so
    // callers may hold the reference but must not delete it.
    static const Utf8Encoding instance;
    return instance;
}
const TEncoding& TEncoding::UTF16LE() {
    static const Utf16Encoding instance(false);
    return instance;
}
const TEncoding& TEncoding::UTF16BE() {
    static const Utf16Encoding instance(true);
    return instance;
}

}  // namespace Platform
