/*
 * Checks text conversion on short inputs whose exact bytes are written out. Text is held as UTF-8
 * in a std::string, and GetBytes and GetString convert it to and from UTF-16 or an 8-bit charset.
 * The tests share no state, so each can run alone.
 */
#include "Platform/TextEncoding.h"

#include <gtest/gtest.h>

using Platform::TEncoding;
using Bytes = std::vector<std::uint8_t>;

TEST(TextEncoding, Utf16BothOrdersIncludingSurrogatePairs) {
    struct Case {
        std::string text;
        Bytes le;
    } cases[] = {
        {"", {}},
        {"A", {0x41, 0x00}},
        {"\xC3\xA9", {0xE9, 0x00}},                      // é
        {"\xE2\x82\xAC", {0xAC, 0x20}},                  // €
        {"\xF0\x9F\x8E\xB5", {0x3C, 0xD8, 0xB5, 0xDF}},  // U+1F3B5 as a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TEncoding::UTF16LE().GetBytes(c.text), c.le) << c.text;
        Bytes be = c.le;
        // The big-endian bytes come from the same table by swapping within each 16-bit unit: 3C D8
        // B5 DF becomes D8 3C DF B5. The two surrogates keep their order.
        for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
        EXPECT_EQ(TEncoding::UTF16BE().GetBytes(c.text), be) << c.text;
        EXPECT_EQ(TEncoding::UTF16LE().GetString(c.le), c.text);
        EXPECT_EQ(TEncoding::UTF16BE().GetString(be), c.text);
    }
    EXPECT_EQ(TEncoding::UTF16LE().GetPreamble(), (Bytes{0xFF, 0xFE}));
    EXPECT_EQ(TEncoding::UTF16BE().GetPreamble(), (Bytes{0xFE, 0xFF}));
}

TEST(TextEncoding, MalformedInputBecomesReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(TEncoding::UTF8().GetString(Bytes{'a', 0xFF, 'b'}), "a" + replacement + "b");
    // Here each byte that cannot be decoded gives its own replacement character, so two bytes give
    // two.
    EXPECT_EQ(TEncoding::UTF8().GetString(Bytes{0xE2, 0x82}), replacement + replacement);         // cut short
    EXPECT_EQ(TEncoding::UTF8().GetString(Bytes{0xC0, 0x80}), replacement + replacement);         // overlong
    // The unit D800 needs a low surrogate behind it. 0041 is none, so it is decoded on its own and
    // not swallowed with the bad unit.
    EXPECT_EQ(TEncoding::UTF16LE().GetString(Bytes{0x00, 0xD8, 0x41, 0x00}), replacement + "A");  // lone surrogate
    EXPECT_EQ(TEncoding::UTF16LE().GetString(Bytes{0x41}), replacement);                          // odd byte
}

TEST(TextEncoding, EightBitCharsetRoundTripAndUnmappable) {
    auto latin1 = TEncoding::ForCharset("ISO-8859-1");
    EXPECT_EQ(latin1->GetBytes("caf\xC3\xA9"), (Bytes{'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(latin1->GetString(Bytes{'c', 'a', 'f', 0xE9}), "caf\xC3\xA9");
    // The loss is counted in characters: three UTF-8 bytes become a single question mark.
    EXPECT_EQ(latin1->GetBytes("\xE2\x82\xAC"), (Bytes{'?'}));
    // UTF-8 bytes read as an 8-bit code page arrive as two characters.
    EXPECT_EQ(latin1->GetString(Bytes{0xC3, 0xA9}), "\xC3\x83\xC2\xA9");
    auto cp1252 = TEncoding::ForCharset("CP1252");
    EXPECT_EQ(cp1252->GetString(Bytes{0x80}), "\xE2\x82\xAC");
}
