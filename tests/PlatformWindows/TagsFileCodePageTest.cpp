// Text in Windows code pages: a tags file without a byte-order mark is read in
// the ANSI code page unless it is well-formed UTF-8 beyond ASCII, and code
// pages convert both ways without best fit.
#include <gtest/gtest.h>
#include <windows.h>

#include "Platform/IniFile.h"
#include "Platform/TextEncoding.h"

namespace {

using Platform::TEncoding;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(TagsFileCodePage, WithoutAMarkTheAnsiCodePageIsRead) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", the case is written for 1252";
    const std::string file =
        "[taginfo]\r\ntype=flac\r\n[tag]\r\n"
        "Title=Caf\xE9 \x80 5\r\n"      // é, €
        "Artist=\x93Quoted\x94\r\n"     // “ ”, only in 1252
        "Album=\xC3\xA9t\xC3\xA9\r\n";  // bytes that are also well-formed UTF-8
    const Platform::TIniText ini(Platform::DecodeTextFile(BytesOf(file)));
    EXPECT_EQ(ini.ReadString("tag", "Title"), "Caf\xC3\xA9 \xE2\x82\xAC 5");
    EXPECT_EQ(ini.ReadString("tag", "Artist"), "\xE2\x80\x9CQuoted\xE2\x80\x9D");
    // One byte that is not UTF-8 puts the whole file in the code page: each
    // UTF-8 character then arrives as two characters of it.
    EXPECT_EQ(ini.ReadString("tag", "Album"), "\xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9");
    // The same code page writes the bytes of an ID3v2 picture's MIME type.
    EXPECT_EQ(TEncoding::Default().GetBytes("\xE2\x82\xAC\xC3\xA9"), (Bytes{0x80, 0xE9}));
}

// As Notepad saves by default: UTF-8 without a mark, read as UTF-8 when all
// its bytes are well-formed UTF-8 and one character lies beyond ASCII.
TEST(TagsFileCodePage, WellFormedUtf8WithoutAMarkIsUtf8) {
    const std::string utf8 =
        "[taginfo]\r\ntype=flac\r\n[tag]\r\n"
        "Title=Caf\xC3\xA9 M\xC3\xBCller\r\n"
        "Cover=\xE3\x82\xAB\xE3\x83\x90\xE3\x83\xBC.jpg\r\n";  // カバー.jpg
    const Platform::TIniText ini(Platform::DecodeTextFile(BytesOf(utf8)));
    EXPECT_EQ(ini.ReadString("tag", "Title"), "Caf\xC3\xA9 M\xC3\xBCller");
    EXPECT_EQ(ini.ReadString("tag", "Cover"), "\xE3\x82\xAB\xE3\x83\x90\xE3\x83\xBC.jpg");
    // ASCII alone is the same in both; the code page reads it.
    EXPECT_EQ(Platform::DecodeTextFile(BytesOf("Title=Plain")), "Title=Plain");
}

TEST(TagsFileCodePage, MarkedFilesDoNotDependOnTheCodePage) {
    const Bytes utf8 = {0xEF, 0xBB, 0xBF, 0xE2, 0x82, 0xAC};
    const Bytes utf16 = {0xFF, 0xFE, 0xAC, 0x20, 0x3C, 0xD8, 0xB5, 0xDF};
    EXPECT_EQ(Platform::DecodeTextFile(utf8), "\xE2\x82\xAC");
    EXPECT_EQ(Platform::DecodeTextFile(utf16), "\xE2\x82\xAC\xF0\x9F\x8E\xB5");
}

TEST(CodePages, NamedCodePagesConvertBothWays) {
    const struct {
        const char* name;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"CP1252", {0x80, 0xE9, 0x9C}, "\xE2\x82\xAC\xC3\xA9\xC5\x93"},  // € é œ
        {"windows-1251", {0xC0, 0xFF}, "\xD0\x90\xD1\x8F"},              // А я
        {"ISO-8859-15", {0xA4}, "\xE2\x82\xAC"},                         // €
        {"iso_8859_1", {0xA4}, "\xC2\xA4"},                              // ¤
        {"KOI8-R", {0xC1}, "\xD0\xB0"},                                  // а
        {"UTF-8", {0xF0, 0x9F, 0x8E, 0xB5}, "\xF0\x9F\x8E\xB5"},         // 🎵
    };
    for (const auto& c : cases) {
        const auto encoding = TEncoding::ForCharset(c.name);
        EXPECT_EQ(encoding->GetString(c.bytes), c.text) << c.name;
        EXPECT_EQ(encoding->GetBytes(c.text), c.bytes) << c.name;
        EXPECT_TRUE(encoding->GetPreamble().empty()) << c.name;
    }
}

TEST(CodePages, AMissingCharacterBecomesOneQuestionMark) {
    const auto cp1252 = TEncoding::ForCharset("CP1252");
    // ā would be "a" with best fit; 🎵 is a surrogate pair, still one '?'.
    EXPECT_EQ(cp1252->GetBytes("x\xC4\x81y\xF0\x9F\x8E\xB5z"), BytesOf("x?y?z"));
    // A name Windows does not know converts to nothing.
    EXPECT_EQ(TEncoding::ForCharset("no-such-charset")->GetString(BytesOf("abc")), "");
}

}  // namespace
