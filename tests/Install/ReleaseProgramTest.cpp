// The inkstamp of a Release build: linked without the dynamic loader, and
// still reading a tags file in the locale's character set through iconv,
// which a static program does by loading the C library's converters itself.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

const std::string kReleaseInkstamp = std::string(RELEASE_DIR) + "/inkstamp/inkstamp";
// Made by scripts/install-deps (localedef); `locale -a` names it so.
const std::string kLatin1Locale = "en_US.ISO-8859-1";

// Whether an ELF program asks for a program interpreter (the dynamic loader).
bool HasInterpreter(const std::vector<std::uint8_t>& elf) {
    Elf64_Ehdr header;
    if (elf.size() < sizeof header) return true;
    std::memcpy(&header, elf.data(), sizeof header);
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr entry;
        const std::size_t at = header.e_phoff + std::size_t{i} * header.e_phentsize;
        if (at + sizeof entry > elf.size()) return true;
        std::memcpy(&entry, elf.data() + at, sizeof entry);
        if (entry.p_type == PT_INTERP) return true;
    }
    return false;
}

TEST(ReleaseInkstamp, StartsWithoutTheDynamicLoader) {
    const auto elf = test::ReadFileBytes(kReleaseInkstamp);
    ASSERT_GE(elf.size(), 4u);
    ASSERT_EQ(std::memcmp(elf.data(), ELFMAG, SELFMAG), 0);
    EXPECT_FALSE(HasInterpreter(elf)) << kReleaseInkstamp << " is linked dynamically";
}

// "Café À la carte" in the two encodings a tags file without a mark is read in.
const std::string kTitleLatin1 = "Caf\xE9 \xC0 la carte";
const std::string kTitleUtf8 = "Caf\xC3\xA9 \xC3\x80 la carte";

struct TLocaleCase {
    std::string name;
    std::string environment;  // for env -i: the locale variables of the run
    std::string title;        // bytes of the title in the tags file
    std::string type = "flac";
};
void PrintTo(const TLocaleCase& c, std::ostream* os) { *os << c.name; }

class ReleaseInkstampLocale : public ::testing::TestWithParam<TLocaleCase> {};

// A tags file without a byte-order mark is read in the character set of the
// locale that LC_ALL, LC_CTYPE or LANG (the first that is set and not empty)
// names: in a Latin-1 locale the byte E9 is "é", not a broken UTF-8 byte.
// A file whose bytes are well-formed UTF-8 beyond ASCII is UTF-8 in any
// locale.
// The audio file's folder has a name that is not ASCII.
TEST_P(ReleaseInkstampLocale, ReadsTheTagsFileInTheLocaleCharacterSet) {
    int status = 0;
    const std::string locales = test::Shell("locale -a", &status);
    ASSERT_NE(locales.find("en_US.iso88591"), std::string::npos)
        << "the Latin-1 locale is missing: run scripts/install-deps test";

    const TLocaleCase& c = GetParam();
    test::TempDir dir;
    const std::string folder = dir / "Musique \xC3\xA9t\xC3\xA9";
    test::MustRun("mkdir " + test::Quote(folder));
    const bool flac = c.type == "flac";
    const std::string audio = folder + (flac ? "/a.flac" : "/a.mp3");
    test::MakeAudio(audio, flac ? "-c:a flac" : "-c:a libmp3lame");
    const std::string tags = test::WriteTagsFile(dir / "tags.ini", c.type, {{"Title", c.title}});

    const std::string output = test::Shell("env -i " + c.environment + " " + test::Quote(kReleaseInkstamp) + " " +
                                               test::Quote(tags) + " " + test::Quote(audio),
                                           &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Saved to file: "), std::string::npos) << output;

    const std::string read =
        test::Shell("/usr/bin/python3 " + test::Quote(test::ToolPath("show_tags.py")) + " " + test::Quote(audio));
    EXPECT_NE(read.find((flac ? "flac\tTITLE\t" : "id3\tTIT2\t") + kTitleUtf8 + "\n"), std::string::npos) << read;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReleaseInkstampLocale,
    ::testing::Values(TLocaleCase{"Latin1", "LC_ALL=en_US.ISO-8859-1", kTitleLatin1},
                      TLocaleCase{"Latin1Id3v2", "LC_ALL=en_US.ISO-8859-1", kTitleLatin1, "id3v2"},
                      TLocaleCase{"Utf8FileInALatin1Locale", "LC_ALL=en_US.ISO-8859-1", kTitleUtf8},
                      TLocaleCase{"Utf8FileInALatin1LocaleId3v2", "LC_ALL=en_US.ISO-8859-1", kTitleUtf8, "id3v2"},
                      TLocaleCase{"Latin1LowerCaseName", "LC_ALL=en_US.iso88591", kTitleLatin1},
                      TLocaleCase{"Latin1CtypeBeforeLang", "LC_CTYPE=en_US.ISO-8859-1 LANG=C.UTF-8", kTitleLatin1},
                      TLocaleCase{"Latin1AfterEmptyVariables", "LC_ALL= LC_CTYPE= LANG=en_US.ISO-8859-1", kTitleLatin1},
                      TLocaleCase{"Utf8AllBeforeCtype", "LC_ALL=C.UTF-8 LC_CTYPE=en_US.ISO-8859-1", kTitleUtf8},
                      TLocaleCase{"Utf8ShortName", "LANG=C.utf8", kTitleUtf8},
                      TLocaleCase{"CLocaleIsUtf8", "LC_ALL=C", kTitleUtf8},
                      TLocaleCase{"NothingSetIsUtf8", "", kTitleUtf8}),
    [](const auto& info) { return info.param.name; });

}  // namespace
