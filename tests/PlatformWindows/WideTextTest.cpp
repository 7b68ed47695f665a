/*
 * Checks conversion between UTF-8 and UTF-16 both ways, including malformed input.
 */
#include <gtest/gtest.h>

#include "Platform/WideText.h"

namespace {

TEST(WideText, CharactersAboveTheBasicPlaneTravelAsSurrogatePairs) {
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5";  // a é € 🎵
    const std::wstring wide = Platform::WideFromUtf8(utf8);
    // Three single units plus one pair; U+1F3B5 less 0x10000 is 0xF3B5, split into 0x3C and 0x3B5.
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(wide[3], 0xD83C);
    EXPECT_EQ(wide[4], 0xDFB5);
    EXPECT_EQ(Platform::Utf8FromWide(wide), utf8);
}

TEST(WideText, BrokenInputBecomesTheReplacementCharacter) {
    EXPECT_EQ(Platform::Utf8FromWide(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Platform::WideFromUtf8("\xFF"), std::wstring(1, wchar_t(0xFFFD)));
}

}  // namespace
