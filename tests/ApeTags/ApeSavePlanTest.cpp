// Where a save puts the new tag and where it cuts the file, from the numbers
// a file shows: a table of files, no file opened.
#include <gtest/gtest.h>

#include "ApeTags/ApeSavePlan.h"
#include "ApeTags/ApeTag.h"

using namespace ApeTags;

namespace {

// A file of 10000 bytes whose old tag (found, footer complete and sound)
// starts at 9000 and ends it; cases change what they need.
TApeSaveFacts OldTag(std::int64_t start = 9000, std::int64_t size = 10000) {
    // The old tag is 10000 - 9000 = 1000 bytes long by default, so new tags of 400, 1000 and 1500
    // bytes are shorter, equal and longer. A case that puts blocks behind the tag must raise the
    // file size by their length, or the old tag would shrink instead.
    TApeSaveFacts f;
    f.FileSize = size;
    f.TagFound = true;
    f.FooterComplete = true;
    f.Footer.Version = kVersion2;
    f.Footer.Flags = kFlagHasHeader;
    f.VerifiedStart = start;
    return f;
}

// Takes the facts by value and returns the changed copy, so a table row can state its one
// difference from the base in a single expression.
template <typename Change>
TApeSaveFacts With(TApeSaveFacts f, Change change) {
    change(f);
    return f;
}

// Leaves the tag and footer fields at their defaults; only the file size and the ID3v1 block
// matter for these rows.
TApeSaveFacts NoTag(std::int64_t size, bool id3v1) {
    TApeSaveFacts f;
    f.FileSize = size;
    f.HasId3v1 = id3v1;
    return f;
}

}  // namespace

// A cut_at of -1 means the file is not cut. Otherwise it is the end of the new file: write
// position, new tag, then the blocks kept behind it. Without an old tag the write position is the
// file size less those blocks, as in 5000 - 128 - 200 = 4672.
TEST(ApeSavePlan, WhereTheTagGoesAndWhatIsCut) {
    const struct {
        const char* name;
        TApeSaveFacts facts;
        std::int64_t tag_size;
        int result;
        std::int64_t write_at;
        std::int64_t cut_at;
    } cases[] = {
        {"no tag: appended", NoTag(5000, false), 300, apeOk, 5000, -1},
        {"no tag: in front of the ID3v1 block", NoTag(5000, true), 300, apeOk, 4872, -1},
        {"empty file", NoTag(0, false), 64, apeOk, 0, -1},
        {"file of only an ID3v1 block", NoTag(128, true), 64, apeOk, 0, -1},
        {"over a longer old tag: cut behind the new one", OldTag(), 400, apeOk, 9000, 9400},
        {"over an old tag of the same size: nothing cut", OldTag(), 1000, apeOk, 9000, -1},
        {"over a shorter old tag: the file grows", OldTag(), 1500, apeOk, 9000, -1},
        {"old tag before an ID3v1 block: the block follows the new tag",
         With(OldTag(9000, 10128), [](auto& f) { f.HasId3v1 = true; }), 400, apeOk, 9000, 9528},
        {"no tag: in front of a Lyrics3v2 block before the ID3v1 block",
         With(NoTag(5000, true), [](auto& f) { f.Lyrics3Size = 200; }), 300, apeOk, 4672, -1},
        {"old tag before a Lyrics3v2 block and an ID3v1 block: both follow the new tag",
         With(OldTag(9000, 10328),
              [](auto& f) {
                  // The file is 1000 bytes of old tag from 9000, then 200 and 128 bytes of blocks,
                  // 10328 in all. The new end is 9000 + 400 + 200 + 128 = 9728, which is 600 less,
                  // just what the tag lost.
                  f.HasId3v1 = true;
                  f.Lyrics3Size = 200;
              }),
         400, apeOk, 9000, 9728},
        {"old tag at the start of the file", OldTag(0, 1000), 200, apeOk, 0, 200},
        {"version 1000 is replaced", With(OldTag(), [](auto& f) { f.Footer.Version = kVersion1; }), 400, apeOk, 9000,
         9400},
        {"read-only flag is replaced", With(OldTag(), [](auto& f) { f.Footer.Flags |= 1; }), 400, apeOk, 9000, 9400},
        {"footer cut short", With(OldTag(), [](auto& f) { f.FooterComplete = false; }), 400, apeShortFooter, 0, -1},
        {"reserved field set", With(OldTag(), [](auto& f) { f.Footer.Reserved = 1; }), 400, apeShortFooter, 0, -1},
        {"unknown version", With(OldTag(), [](auto& f) { f.Footer.Version = 3000; }), 400, apeBadVersion, 0, -1},
        // Some taggers set "has no footer" in the footer of a tag that has one.
        {"has-no-footer flag in a footer is replaced",
         With(OldTag(), [](auto& f) { f.Footer.Flags |= kFlagHasNoFooter; }), 400, apeOk, 9000, 9400},
        {"unknown footer flag", With(OldTag(), [](auto& f) { f.Footer.Flags |= 0x00000100u; }), 400, apeCorrupt, 0, -1},
        {"footer flagged as a header", With(OldTag(), [](auto& f) { f.Footer.Flags |= kFlagIsHeader; }), 400,
         apeCorrupt, 0, -1},
        {"start not proven", With(OldTag(), [](auto& f) { f.VerifiedStart = -1; }), 400, apeCorrupt, 0, -1},
        {"reserved field is checked before the version",
         With(OldTag(),
              [](auto& f) {
                  // Either change alone is refused with its own code, so the result tells which
                  // check ran first.
                  f.Footer.Reserved = 1;
                  f.Footer.Version = 3000;
              }),
         400, apeShortFooter, 0, -1},
        {"version is checked before the flags",
         With(OldTag(),
              [](auto& f) {
                  // All bits set includes flags that alone give apeCorrupt; getting apeBadVersion
                  // proves the version was looked at earlier.
                  f.Footer.Version = 3000;
                  f.Footer.Flags = 0xFFFFFFFFu;
              }),
         400, apeBadVersion, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TApeSavePlan plan = PlanApeSave(c.facts, c.tag_size);
        EXPECT_EQ(plan.Result, c.result);
        // For a refused save only the result code is compared, so the 0 and -1 in those rows are
        // fillers and promise nothing about the plan's positions.
        if (c.result != apeOk) continue;
        EXPECT_EQ(plan.WriteAt, c.write_at);
        EXPECT_EQ(plan.CutAt, c.cut_at);
    }
}
