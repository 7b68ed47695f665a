// Text encodings. Text inside the programs is UTF-8 in std::string; an
// encoding turns it into the bytes a file format prescribes and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class TEncoding {
public:
    virtual ~TEncoding() = default;
    // Text to bytes, without a byte-order mark.
    virtual std::vector<std::uint8_t> GetBytes(std::string_view text) const = 0;
    // Bytes (without a mark) to text. Malformed input becomes U+FFFD.
    virtual std::string GetString(const std::uint8_t* bytes, std::size_t count) const = 0;
    // The byte-order mark of this encoding (empty for 8-bit code pages).
    virtual std::vector<std::uint8_t> GetPreamble() const = 0;

    std::string GetString(const std::vector<std::uint8_t>& bytes) const {
        return GetString(bytes.data(), bytes.size());
    }

    static const TEncoding& UTF8();
    static const TEncoding& UTF16LE();
    static const TEncoding& UTF16BE();
    // The system's 8-bit code page. On Windows, the ANSI code page
    // (GetACP). On Linux, the character set of the user's locale (LC_ALL /
    // LC_CTYPE / LANG); the C and POSIX locales, which name no real
    // character set, are taken as UTF-8.
    static const TEncoding& Default();
    // An 8-bit (or multi-byte) character set by name: any name iconv knows
    // on Linux; on Windows "CPnnnn", "windows-nnnn", "ISO-8859-n",
    // "US-ASCII", "KOI8-R" and "UTF-8". A name the system does not know
    // gives an encoding that converts to nothing.
    static std::unique_ptr<TEncoding> ForCharset(const std::string& name);
};

// Unicode code points of UTF-8 text; malformed sequences become U+FFFD.
std::u32string Utf8ToCodePoints(std::string_view text);
std::string CodePointsToUtf8(const std::u32string& points);
// Whether text is well-formed UTF-8 that holds at least one character beyond
// ASCII: a text that an 8-bit code page would read as other letters.
bool IsUtf8Text(std::string_view text);
void AppendUtf8(std::string& out, char32_t point);

// Lower-cases the letters A to Z only, and upper-cases a to z only.
std::string LowerAscii(std::string text);
std::string UpperAscii(std::string text);
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace Platform
