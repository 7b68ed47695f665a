// Where the new metadata of a native FLAC file goes, as numbers. The files
// start with "fLaC" and a STREAMINFO block (42 bytes in all), unless a
// leading ID3v2 tag moves them.
#include "FlacTags/FlacSavePlan.h"

#include <gtest/gtest.h>

#include "FlacTags/FlacFormat.h"

namespace {

using FlacTags::TFlacLayout;
using FlacTags::TFlacNewMetadata;
using FlacTags::TFlacSavePlan;
using Route = TFlacSavePlan::Route;

// STREAMINFO, a 100-byte comment block, then (with seektable) an 18-byte
// SEEKTABLE, and a last 1000-byte padding block; start: offset of "fLaC".
TFlacLayout Layout(std::int64_t start = 0, bool seektable_between = false) {
    TFlacLayout l;
    l.MetadataStart = start;
    l.FileCommentBlocks = 1;
    l.CommentBlockNumber = 1;
    // The offset points at the comment body, past its 4-byte block header. In-place plans are
    // expected to start at the header instead, so offset 46 goes with a WriteAt of 42.
    l.CommentBlockOffset = start + 42 + 4;
    l.CommentBlockSize = 100;
    l.PaddingBlockNumber = seektable_between ? 3 : 2;
    l.PaddingSize = 1000;
    l.PaddingIsLast = true;
    // Counted with its header: 4 + 18 = 22 bytes for the SEEKTABLE.
    l.OtherBlocksSize = seektable_between ? 22 : 0;
    // Each block adds its 4-byte header, so the audio starts at 42 + 104 + 1004 = 1150, or at 1172
    // with the SEEKTABLE between.
    l.AudioStart = start + 42 + 104 + l.OtherBlocksSize + 1004;
    return l;
}

// The body size excludes the block header, while blocks includes the headers of the other blocks,
// as in 22 for the SEEKTABLE.
TFlacNewMetadata Metadata(std::int64_t body, std::int64_t blocks = 0, bool pictures = false) {
    TFlacNewMetadata m;
    m.CommentBodySize = body;
    m.BlocksSize = blocks;
    m.TagMetadataSize = blocks;
    m.HasPictures = pictures;
    m.FreshPadding = 4092;
    return m;
}

// What a plan must say for one row. write_at is compared for in-place plans only, so the 0 in the
// rewrite rows is a filler.
struct Expected {
    Route how;
    std::int64_t write_at, padding;
    bool write_blocks, padding_last, write_padding_bytes;
};

TEST(FlacSavePlan, Table) {
    auto two_comments = Layout();
    two_comments.FileCommentBlocks = 2;
    auto no_padding = Layout();
    no_padding.PaddingBlockNumber = 0;
    no_padding.PaddingSize = 0;
    // A second, 50-byte padding block behind the first: the tag keeps it as
    // one of its blocks, and the save merges both into one.
    auto two_paddings = Layout();
    // The second padding block takes 4 + 50 = 54 bytes, which moves the audio from 1150 to 1204.
    two_paddings.ExtraPadding = true;
    two_paddings.OtherBlocksSize = 54;
    two_paddings.AudioStart += 54;
    auto with_second_padding = Metadata(150);
    // BlocksSize stays 0 because the kept padding is merged, not written as a block of its own.
    // The merged body is what remains before the audio: 1204 - 42 - 154 - 4 = 1004 bytes.
    with_second_padding.TagMetadataSize = 54;
    with_second_padding.KeptPaddingBytes = 54;
    auto padding_not_last = Layout();
    // Blocks may follow this padding, and a last-block flag set here would make a reader take them
    // for audio.
    padding_not_last.PaddingIsLast = false;

    const struct {
        const char* name;
        TFlacLayout layout;
        TFlacNewMetadata metadata;
        // In place, the padding absorbs the change in comment size: a body of 150 instead of 100
        // leaves 1000 - 50 = 950, and a body of 10 leaves 1090. A body of 1100 would leave 0,
        // which already counts as not fitting, so that row expects a rewrite with the fresh 4092
        // bytes.
        Expected want;
    } cases[] = {
        {"grown comments take from the padding", Layout(), Metadata(150), {Route::InPlace, 42, 950, false, true, true}},
        {"same size: the padding bytes stay", Layout(), Metadata(100), {Route::InPlace, 42, 1000, false, true, false}},
        {"shrunk comments give to the padding", Layout(), Metadata(10), {Route::InPlace, 42, 1090, false, true, true}},
        {"padding used up to its header: rewrite",
         Layout(),
         Metadata(1100),
         {Route::Rewrite, 0, 4092, true, true, true}},
        {"behind a leading ID3v2 tag", Layout(100), Metadata(150), {Route::InPlace, 142, 950, false, true, true}},
        {"a block between comments and padding: rebuilt in place",
         Layout(0, true),
         Metadata(150, 22),
         {Route::InPlace, 42, 950, true, true, true}},
        {"a picture comes in: rewrite",
         Layout(),
         Metadata(150, 5004, true),
         {Route::Rewrite, 0, 4092, true, true, true}},
        {"two comment blocks: rewrite", two_comments, Metadata(150), {Route::Rewrite, 0, 4092, true, true, true}},
        {"no padding block: rewrite", no_padding, Metadata(50), {Route::Rewrite, 0, 4092, true, true, true}},
        {"a second padding block: merged in place",
         two_paddings,
         with_second_padding,
         {Route::InPlace, 42, 1004, true, true, true}},
        {"padding that is not last keeps its flag",
         padding_not_last,
         Metadata(150),
         {Route::InPlace, 42, 950, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TFlacSavePlan plan = FlacTags::PlanFlacSave(c.layout, c.metadata);
        EXPECT_EQ(plan.How, c.want.how);
        if (plan.How == Route::InPlace) EXPECT_EQ(plan.WriteAt, c.want.write_at);
        EXPECT_EQ(plan.Padding, c.want.padding);
        EXPECT_EQ(plan.WriteBlocks, c.want.write_blocks);
        EXPECT_EQ(plan.PaddingLast, c.want.padding_last);
        EXPECT_EQ(plan.WritePaddingBytes, c.want.write_padding_bytes);
    }
}

// A FLAC block header stores its length in 24 bits, so a larger comment or padding body must be
// refused, not cut short.
TEST(FlacSavePlan, SizesTheFieldsCannotHoldAreRefused) {
    auto huge_fresh = Metadata(150);
    huge_fresh.FreshPadding = FlacTags::FlacMaxBlockLength + 1;
    auto no_padding = Layout();
    // Without a padding block the save has to be a rewrite, the route that uses FreshPadding. The
    // 150-byte comment body is small enough, so the refusal comes from the padding alone.
    no_padding.PaddingBlockNumber = 0;
    EXPECT_EQ(FlacTags::PlanFlacSave(Layout(), Metadata(FlacTags::FlacMaxBlockLength + 1)).How, Route::Refuse);
    EXPECT_EQ(FlacTags::PlanFlacSave(no_padding, huge_fresh).How, Route::Refuse);
}

}  // namespace
