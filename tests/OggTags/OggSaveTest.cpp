// Saving into streams put together page by page: which route is taken,
// which pages get new numbers, and what stays byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "OggFixtures.h"
#include "OggTags/OpusTag.h"
#include "Platform/FileStream.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

using oggtest::Bytes;
using oggtest::Page;

const char* kOpus = "OpusTags";
const char* kVorbis = "\x03vorbis";

Bytes Tail(const Bytes& bytes, std::int64_t from) { return Bytes(bytes.begin() + from, bytes.end()); }

// Pages of serial in file order: numbered 0, 1, 2 ... with right checksums.
void ExpectNumberedInOrder(const std::vector<Page>& pages, std::uint32_t serial) {
    std::uint32_t next = 0;
    for (const Page& page : pages) {
        EXPECT_TRUE(page.checksum_ok) << page.offset;
        if (page.serial != serial) continue;
        EXPECT_EQ(page.sequence, next) << "page at " << page.offset;
        next = page.sequence + 1;
    }
}

class OggSave : public ::testing::Test {
protected:
    std::string Write(const Bytes& bytes, const std::string& name = "a.ogg") {
        const std::string path = dir_ / name;
        test::WriteFileBytes(path, bytes);
        return path;
    }
    test::TempDir dir_;
};

// The new comment pages take the old bytes exactly: the file keeps its inode
// and size, and its pages behind keep their bytes.
TEST_F(OggSave, SameSizeGoesInPlaceAndLeavesThePagesBehind) {
    const Bytes old_comment = oggtest::CommentPacket(kOpus, "", {"TITLE=abcd"});
    const Bytes file = oggtest::SmallStream(5, {old_comment});
    const std::string path = Write(file);
    const auto inode = test::Inode(path);
    OggTags::TOpusTag tag;
    tag.SetText("TITLE", "wxyz");
    ASSERT_EQ(tag.SaveToFile(path), OggTags::OggResultOk);
    EXPECT_EQ(tag.PagesWritten, 1);
    const Bytes after = test::ReadFileBytes(path);
    EXPECT_EQ(test::Inode(path), inode);
    const auto pages = oggtest::PagesOf(after);
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + pages[1].offset),
              Bytes(file.begin(), file.begin() + pages[1].offset));
    EXPECT_EQ(Tail(after, pages[2].offset), Tail(file, pages[2].offset));
    EXPECT_EQ(oggtest::PacketsOf(pages, 5)[1], oggtest::CommentPacket(kOpus, "", {"TITLE=wxyz"}));
}

// Two old comment pages (one lacing value each) give way to one page of the
// same bytes: every later page of the stream moves down by one, so the file
// is rewritten rather than renumbered in place.
TEST_F(OggSave, FewerPagesOfTheSameBytesRewriteAndRenumberThePagesBehind) {
    const Bytes old_comment = oggtest::CommentPacket(kOpus, "", {"C=" + std::string(300 - 22, 'a')});
    ASSERT_EQ(old_comment.size(), 300u);
    const Bytes file = oggtest::SmallStream(5, {old_comment}, 1, 4);
    const std::string path = Write(file);
    const auto inode = test::Inode(path);
    OggTags::TOpusTag tag;
    tag.SetText("C", std::string(327 - 22, 'b'));  // 27 + 2 + 327 = 2 * 27 + 2 + 300
    ASSERT_EQ(tag.SaveToFile(path), OggTags::OggResultOk);
    EXPECT_NE(test::Inode(path), inode);
    const Bytes after = test::ReadFileBytes(path);
    ASSERT_EQ(after.size(), file.size());
    const auto pages = oggtest::PagesOf(after);
    ASSERT_EQ(pages.size(), 6u);
    ExpectNumberedInOrder(pages, 5);
    EXPECT_EQ(pages.back().sequence, 5u);
    // Only the numbers and checksums of the audio pages changed.
    const auto old_pages = oggtest::PagesOf(file);
    for (std::size_t i = 2; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].offset, old_pages[i + 1].offset);
        EXPECT_EQ(Tail(pages[i].bytes, 26), Tail(old_pages[i + 1].bytes, 26));
    }
}

// A rewrite renumbers only the pages of the stream whose header it replaced:
// pages of a stream multiplexed with it, and a second stream chained behind
// it (even one that uses the same serial number), keep their bytes.
TEST_F(OggSave, RewriteRenumbersOnlyTheReplacedStream) {
    const Bytes comment = oggtest::CommentPacket(kOpus, "", {"A=b"});
    Bytes first = oggtest::SmallStream(5, {comment}, 255, 3);
    const auto first_pages = oggtest::PagesOf(first);
    // Pages of stream 6 between the audio pages of stream 5.
    Bytes muxed(first.begin(), first.begin() + first_pages[2].offset);
    for (std::size_t i = 2; i < first_pages.size(); ++i) {
        muxed = test::Concat(muxed, first_pages[i].bytes);
        muxed = test::Concat(muxed, oggtest::MakePacketsPage(6, static_cast<std::uint32_t>(40 + i), 0, {Bytes(60, 6)}));
    }
    const Bytes chained_same_serial = oggtest::SmallStream(5, {comment}, 255, 2);
    const Bytes chained_other = oggtest::SmallStream(8, {comment}, 255, 2);
    const Bytes behind = test::Concat(chained_same_serial, chained_other);
    const Bytes file = test::Concat(muxed, behind);
    const std::string path = Write(file);
    const auto inode = test::Inode(path);
    chmod(path.c_str(), 0640);

    OggTags::TOpusTag tag;
    tag.SetText("COMMENT", std::string(9000, 'c'));  // three pages instead of one
    ASSERT_EQ(tag.SaveToFile(path), OggTags::OggResultOk);
    EXPECT_EQ(tag.PagesWritten, 3);
    EXPECT_NE(test::Inode(path), inode);
    EXPECT_EQ(test::PermissionBits(path), 0640u);
    EXPECT_FALSE(test::HasTemporaryFileBeside(path));

    const Bytes after = test::ReadFileBytes(path);
    ASSERT_GT(after.size(), behind.size());
    EXPECT_EQ(Tail(after, static_cast<std::int64_t>(after.size() - behind.size())), behind);
    const auto pages = oggtest::PagesOf(Bytes(after.begin(), after.end() - static_cast<std::ptrdiff_t>(behind.size())));
    ExpectNumberedInOrder(pages, 5);
    auto pages_of_6 = [](const std::vector<Page>& all) {
        std::vector<Bytes> kept;
        for (const Page& page : all)
            if (page.serial == 6) kept.push_back(page.bytes);
        return kept;
    };
    EXPECT_EQ(pages_of_6(pages), pages_of_6(oggtest::PagesOf(muxed)));
    EXPECT_EQ(pages_of_6(pages).size(), 3u);
    const auto packets = oggtest::PacketsOf(pages, 5);
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_EQ(packets[1].size(), static_cast<std::size_t>(tag.CalculateTagSize()));
}

// Streams longer than the walk's buffer (1 MiB): every page of the stream is
// renumbered across the buffer's refills, in a rewrite and in place, and the
// pages of a stream multiplexed with it keep their bytes.
TEST_F(OggSave, LongStreamsAreRenumberedAcrossTheWalkBuffer) {
    const Bytes old_comment = oggtest::CommentPacket(kOpus, "", {"C=" + std::string(300 - 22, 'a')});
    Bytes file = oggtest::SmallStream(5, {old_comment}, 1, 0);  // comment over two pages
    std::vector<Bytes> foreign;
    for (std::uint32_t i = 0; i < 700; ++i) {
        const bool last = i + 1 == 700;
        const Bytes page =
            oggtest::MakePacketsPage(5, 3 + i, last ? 4 : 0, {Bytes(2900 + i % 50, static_cast<std::uint8_t>(i))});
        file.insert(file.end(), page.begin(), page.end());
        if (i % 7 == 0) {
            foreign.push_back(oggtest::MakePacketsPage(6, i, 0, {Bytes(1000, 0x66)}));
            file.insert(file.end(), foreign.back().begin(), foreign.back().end());
        }
    }
    ASSERT_GT(file.size(), 2u << 20);
    const struct {
        const char* what;
        std::string value;  // 327 bytes of packet fill the two old pages with one
        bool in_place;
    } cases[] = {{"more pages", std::string(9000, 'b'), false},
                 {"the same bytes in fewer pages", std::string(327 - 22, 'b'), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(file);
        const auto inode = test::Inode(path);
        OggTags::TOpusTag tag;
        tag.SetText("C", c.value);
        ASSERT_EQ(tag.SaveToFile(path), OggTags::OggResultOk);
        EXPECT_EQ(test::Inode(path) == inode, c.in_place);
        const Bytes after = test::ReadFileBytes(path);
        const auto pages = oggtest::PagesOf(after);
        ExpectNumberedInOrder(pages, 5);
        std::vector<Bytes> kept;
        std::size_t covered = 0;
        for (const Page& page : pages) {
            if (page.serial == 6) kept.push_back(page.bytes);
            covered += page.bytes.size();
        }
        EXPECT_EQ(covered, after.size());
        EXPECT_EQ(kept, foreign);
        EXPECT_EQ(pages.back().sequence, 1 + static_cast<std::uint32_t>(tag.PagesWritten) + 699);
    }
}

// Vorbis: a shorter comment is padded behind the framing byte so that the
// pages fill the old ones; a load skips the padding.
TEST_F(OggSave, ShorterVorbisCommentIsPaddedInPlace) {
    const Bytes old_comment = oggtest::CommentPacket(kVorbis, "old vendor", {"TITLE=" + std::string(500, 't')});
    const Bytes setup(700, 0x33);
    const Bytes file = oggtest::SmallStream(3, {old_comment, setup}, 255, 2, true);
    const std::string path = Write(file);
    const auto inode = test::Inode(path);
    OggTags::TOpusTag tag;
    tag.SetText("TITLE", "short");
    ASSERT_EQ(tag.SaveToFile(path), OggTags::OggResultOk);
    EXPECT_EQ(test::Inode(path), inode);
    const Bytes after = test::ReadFileBytes(path);
    EXPECT_EQ(after.size(), file.size());
    const auto packets = oggtest::PacketsOf(oggtest::PagesOf(after), 3);
    ASSERT_EQ(packets.size(), 5u);
    Bytes padded = oggtest::CommentPacket(kVorbis, "", {"TITLE=short"});
    ASSERT_LT(padded.size(), old_comment.size());
    padded.resize(old_comment.size(), 0);
    EXPECT_EQ(packets[1], padded);
    EXPECT_EQ(packets[2], setup);

    OggTags::TOpusTag again;
    ASSERT_EQ(again.LoadFromFile(path), OggTags::OggResultOk);
    EXPECT_EQ(again.GetText("TITLE"), "short");
    EXPECT_EQ(again.SetupHeader, setup);
}

// A setup header that ends in the pages read, whose length is a multiple of
// 255, is closed by a lacing value of 0; one that goes on in a later page is
// left open for that page to continue.
TEST_F(OggSave, SetupHeaderIsClosedOnlyWhereItEnded) {
    const Bytes comment = oggtest::CommentPacket(kVorbis, "", {"A=b"});
    for (const std::size_t max_segments : {std::size_t{255}, std::size_t{3}}) {
        SCOPED_TRACE(max_segments);
        const Bytes setup(510, 0x44);
        const std::string path = Write(oggtest::SmallStream(3, {comment, setup}, max_segments, 2, true));
        OggTags::TOpusTag tag;
        tag.SetText("TITLE", std::string(5000, 'x'));
        ASSERT_EQ(tag.SaveToFile(path), OggTags::OggResultOk);
        const auto pages = oggtest::PagesOf(test::ReadFileBytes(path));
        ExpectNumberedInOrder(pages, 3);
        const auto packets = oggtest::PacketsOf(pages, 3);
        ASSERT_EQ(packets.size(), 5u);
        EXPECT_EQ(packets[1], tag.BuildCommentPacket());
        EXPECT_EQ(packets[2], setup);
    }
}

TEST_F(OggSave, PaddingFieldIsNotWrittenAndTheVendorIsTheObjects) {
    const std::string path = Write(oggtest::SmallStream(5, {oggtest::CommentPacket(kOpus, "file vendor", {"OLD=1"})}));
    OggTags::TOpusTag tag;
    tag.SetText("Padding", "x");
    tag.SetText("A", "1");
    ASSERT_EQ(tag.SaveToFile(path), OggTags::OggResultOk);
    const auto packets = oggtest::PacketsOf(oggtest::PagesOf(test::ReadFileBytes(path)), 5);
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[1], oggtest::CommentPacket(kOpus, "", {"A=1"}));
}

TEST_F(OggSave, RefusedFilesAreLeftAsTheyWere) {
    auto cases = oggtest::UnreadableStreams();
    cases.push_back({"not Ogg", test::TextBytes("fLaC and more")});
    cases.push_back({"FLAC in Ogg", oggtest::SmallStream(5, {test::TextBytes("\x7F"
                                                                             "FLAC")})});
    for (const auto& c : cases) {
        const std::string path = Write(c.bytes);
        OggTags::TOpusTag tag;
        tag.SetText("A", "1");
        EXPECT_EQ(tag.SaveToFile(path), OggTags::OggResultNoCommentHeader) << c.what;
        EXPECT_EQ(test::ReadFileBytes(path), c.bytes) << c.what;
        EXPECT_FALSE(test::HasTemporaryFileBeside(path)) << c.what;
    }
    OggTags::TOpusTag tag;
    EXPECT_EQ(tag.SaveToFile(dir_ / "missing.opus"), OggTags::OggResultCannotOpen);
}

// A file cut inside its last page, with junk behind: the whole pages are
// renumbered, the bytes from the cut page on are kept as they are.
TEST_F(OggSave, BytesBehindTheLastWholePageAreKept) {
    const Bytes comment = oggtest::CommentPacket(kOpus, "", {"A=b"});
    const Bytes stream = oggtest::SmallStream(5, {comment}, 255, 3);
    const Bytes file = test::Concat(Bytes(stream.begin(), stream.end() - 20), test::TextBytes("junk"));
    const Bytes tail = Tail(file, oggtest::PagesOf(stream)[4].offset);
    const std::string path = Write(file);
    OggTags::TOpusTag tag;
    tag.SetText("COMMENT", std::string(5000, 'c'));  // two pages instead of one
    ASSERT_EQ(tag.SaveToFile(path), OggTags::OggResultOk);
    const Bytes after = test::ReadFileBytes(path);
    ASSERT_GT(after.size(), tail.size());
    EXPECT_EQ(Tail(after, static_cast<std::int64_t>(after.size() - tail.size())), tail);
    const auto pages = oggtest::PagesOf(after);
    ASSERT_EQ(pages.size(), 5u);
    ExpectNumberedInOrder(pages, 5);
}

// Another process of ours holds the file: a rewrite reports it in use, an
// in-place write cannot open it; either way the file is unchanged.
TEST_F(OggSave, FileHeldElsewhereIsNotWritten) {
    const Bytes file = oggtest::SmallStream(5, {oggtest::CommentPacket(kOpus, "", {"TITLE=abcd"})});
    const std::string path = Write(file);
    Platform::TFileStream holder(path, Platform::FileOpenMode::Read);
    const struct {
        const char* title;
        int result;
    } cases[] = {{"wxyz", OggTags::OggResultCannotOpen}, {"much longer title", OggTags::OggResultInUse}};
    for (const auto& c : cases) {
        OggTags::TOpusTag tag;
        tag.SetText("TITLE", c.title);
        EXPECT_EQ(tag.SaveToFile(path), c.result) << c.title;
        EXPECT_EQ(test::ReadFileBytes(path), file) << c.title;
    }
}

}  // namespace
