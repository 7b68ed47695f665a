/*
 * Checks the table of tag kinds from both sides: that a type from a tags file finds the right row
 * and branch, and that the rows themselves are spelled so the lookup can reach them.
 */
#include <gtest/gtest.h>

#include <set>

#include "Platform/TextEncoding.h"
#include "inkstamp/Branches.h"
#include "inkstamp/TagKinds.h"

TEST(TagKinds, TypeFindsItsRowInAnyLetterCase) {
    // The lookup takes whole names only: "flac " with a trailing blank and the prefix "id3" find
    // nothing. mp4 and alac are separate rows that share one branch.
    const struct {
        const char* type;
        const char* kind;  // nullptr: no kind
        TBranch branch;
    } cases[] = {
        {"apev2", "apev2", RunApeBranch}, {"APEv2", "apev2", RunApeBranch}, {"Id3V2", "id3v2", RunId3v2Branch},
        {"FLAC", "flac", RunFlacBranch},  {"mp4", "mp4", RunMp4Branch},     {"ALAC", "alac", RunMp4Branch},
        {"Wma", "wma", RunWmaBranch},     {"ogg", "ogg", RunOggBranch},     {"vorbis", nullptr, nullptr},
        {"", nullptr, nullptr},           {"flac ", nullptr, nullptr},      {"id3", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const TTagKind* kind = FindTagKind(c.type);
        if (!c.kind) {
            EXPECT_EQ(kind, nullptr) << c.type;
            continue;
        }
        ASSERT_NE(kind, nullptr) << c.type;
        EXPECT_STREQ(kind->Name, c.kind);
        EXPECT_EQ(kind->Branch, c.branch) << c.type;
    }
}

// A row written with a capital, or twice, could never be found (or only its
// first spelling would be).
TEST(TagKinds, NamesAreLowerCaseAndDistinct) {
    std::set<std::string> names;
    for (const TTagKind& kind : TagKinds()) {
        EXPECT_EQ(Platform::LowerAscii(kind.Name), kind.Name);
        EXPECT_TRUE(names.insert(kind.Name).second) << kind.Name;
    }
    // Pins the full set of names, so a new kind must be added here as well.
    EXPECT_EQ(names, (std::set<std::string>{"apev2", "mp4", "alac", "flac", "wma", "id3v2", "ogg"}));
}
