// WAV, RF64 and AIFF files without writing: the layout read from hand-made
// bytes, and the plan made from a layout's numbers.
#include <gtest/gtest.h>

#include "Id3v2Tags/Id3v2ChunkPlan.h"
#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Id3v2TestHelpers.h"
#include "Platform/MemoryStream.h"
#include "Platform/SharedBlocks.h"

using id3test::Aiff;
using id3test::Chunk;
using id3test::Container;
using id3test::OldTag;
using id3test::Rf64;
using id3test::Wav;
using Id3v2::TChunkContainer;
using Id3v2::TChunkLayout;
using Id3v2::TChunkSavePlan;
using test::Bytes;
using test::Concat;
using test::FromHex;
using Route = TChunkSavePlan::Route;

namespace {

// Every chunk has an 8-byte header, so this one is 8 + 16 = 24 bytes. In a plain WAV case the
// chunks start at 12, behind the id, size and form type, so whatever follows this chunk starts at
// 36. Many offsets in the layout table are built on that 36.
const Bytes kFmt = Chunk("fmt ", Bytes(16, 1));    // 24 bytes
const Bytes kData = Chunk("data", Bytes(100, 2));  // 108 bytes
// The stored size is 5, but the chunk takes 14 bytes of the file. A walk that forgets the pad byte
// would look for the next id one byte too early.
const Bytes kOdd = Chunk("LIST", Bytes(5, 'x'));   // 8 + 5 + pad byte
// The 44 bytes are a 10-byte tag header, a frame of 10 + 1 + 3 bytes and 20 bytes of padding.
// Changing the text or the padding moves the expected sizes and ends of the cases that use it.
const Bytes kTag = OldTag(3, "TIT2", "Old", 20);   // 44 bytes
// Built from kTag, so it has to stay below it: constants of one file are initialized from top to
// bottom.
const Bytes kId3 = Chunk("id3 ", kTag);            // 52 bytes
// A "data" chunk whose size is in the ds64 chunk.
const Bytes kData64 = Concat(FromHex("64 61 74 61 FF FF FF FF"), Bytes(100, 2));

// Shortens a file without touching the sizes stored in its headers, which is how a truncated
// download looks. The one use cuts an 88-byte file to 66, so its ID3 chunk still claims 44 data
// bytes but holds 22. A size above the current one would append zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

}  // namespace

// Every offset in the table follows from the chunk lengths above. In the odd-chunk case the 12 +
// 24 + 14 bytes in front put the ID3 chunk at 50, its 52 bytes end at 102, and 108 bytes of data
// chunk end the file at 210, so the container size is 202. In the RF64 case the ds64 chunk takes
// 36 bytes, which puts the ID3 chunk at 12 + 36 + 24 + 108 = 180.
TEST(Id3v2ChunkWalk, LayoutsOfHandMadeFiles) {
    struct Case {
        const char* name;
        Bytes file;
        // A field that a case leaves out is still compared, with its default. The case of the file
        // too short for a form type therefore demands that nothing but FileSize was set.
        TChunkLayout expected;  // FileSize is the file's
    } cases[] = {
        {"WAV without ID3 chunk",
         Wav(Concat(kFmt, kData)),
         {.FormMatches = true, .ContainerSize = 136, .InsertAt = 144}},
        {"ID3 chunk behind an odd chunk and its pad byte",
         Wav(Concat(Concat(Concat(kFmt, kOdd), kId3), kData)),
         {.FormMatches = true,
          .ContainerSize = 202,
          .HasId3Chunk = true,
          .Id3ChunkAt = 50,
          .Id3ChunkSize = 44,
          .Id3ChunkEnd = 102,
          .Id3TagExtent = 44,
          .InsertAt = 210}},
        {"odd last chunk without its pad byte",
         Wav(Concat(kFmt, Chunk("LIST", Bytes(9, 'x'), false, false))),
         {.FormMatches = true, .ContainerSize = 45, .InsertAt = 53}},
        {"last chunk of at most 8 data bytes: the new chunk goes in front",
         Wav(Concat(Concat(kFmt, kData), Chunk("junk", Bytes(8, 'j')))),
         {.FormMatches = true, .ContainerSize = 152, .InsertAt = 144}},
        {"bytes after the RIFF chunk",
         Concat(Wav(Concat(kFmt, kData)), Bytes(50, 'z')),
         {.FormMatches = true, .ContainerSize = 136, .InsertAt = 144}},
        {"chunk that claims more than the file has, with an ID3 chunk inside",
         Wav(Concat(Concat(kFmt, FromHex("64 61 74 61 E8 03 00 00")), kId3)),
         {.FormMatches = true, .ContainerSize = 88, .InsertAt = 36}},
        {"ID3 chunk behind the RIFF chunk",
         Concat(Wav(Concat(kFmt, kData)), kId3),
         {.FormMatches = true,
          .ContainerSize = 136,
          .HasId3Chunk = true,
          .Id3ChunkAt = 144,
          .Id3ChunkSize = 44,
          .Id3ChunkEnd = 196,
          .Id3TagExtent = 44,
          .InsertAt = 144}},
        {"ID3 chunk whose data is cut",
         Cut(Wav(Concat(kFmt, kId3)), 36 + 30),
         {.FormMatches = true,
          .ContainerSize = 80,
          .HasId3Chunk = true,
          .Id3ChunkAt = 36,
          .Id3ChunkSize = 44,
          .Id3ChunkEnd = 66,
          .Id3TagExtent = 44,
          .InsertAt = 36}},
        {"ID3 chunk without a tag",
         Wav(Concat(Concat(kFmt, Chunk("id3 ", Bytes(20, 0))), kData)),
         {.FormMatches = true,
          .ContainerSize = 164,
          .HasId3Chunk = true,
          .Id3ChunkAt = 36,
          .Id3ChunkSize = 20,
          .Id3ChunkEnd = 64,
          .InsertAt = 172}},
        {"RF64: the ds64 RIFF size, a data chunk skipped by the ds64 data size",
         Rf64(Concat(Concat(kFmt, kData64), kId3), 100),
         {.Container = TChunkContainer::Rf64,
          .FormMatches = true,
          .ContainerSize = 224,
          .SizeFieldAt = 20,
          .SizeIs64 = true,
          .HasId3Chunk = true,
          .Id3ChunkAt = 180,
          .Id3ChunkSize = 44,
          .Id3ChunkEnd = 232,
          .Id3TagExtent = 44,
          .InsertAt = 232}},
        {"RF64 without ds64: a data chunk of unknown size ends the walk",
         Container("RF64", "WAVE", Concat(Concat(kFmt, kData64), kId3), false, 0xFFFFFFFF),
         {.Container = TChunkContainer::Rf64,
          .FormMatches = true,
          .ContainerSize = 0xFFFFFFFF,
          .Ds64Missing = true,
          .InsertAt = 36}},
        {"RF64 whose ds64 is too short",
         Container("RF64", "WAVE", Concat(Chunk("ds64", Bytes(20, 0)), kFmt), false, 0xFFFFFFFF),
         {.Container = TChunkContainer::Rf64,
          .FormMatches = true,
          .ContainerSize = 0xFFFFFFFF,
          .Ds64Missing = true,
          .InsertAt = 64}},
        {"RF64 with a plain size",
         Container("RF64", "WAVE", Concat(kFmt, kData)),
         {.Container = TChunkContainer::Rf64, .FormMatches = true, .ContainerSize = 136, .InsertAt = 144}},
        {"AIFF: big-endian sizes, \"ID3 \"",
         Aiff(Concat(Concat(Chunk("COMM", Bytes(18, 1), true), Chunk("SSND", Bytes(100, 2), true)),
                     Chunk("ID3 ", kTag, true))),
         {.Container = TChunkContainer::Aiff,
          .FormMatches = true,
          .ContainerSize = 190,
          .HasId3Chunk = true,
          .Id3ChunkAt = 146,
          .Id3ChunkUpperCase = true,
          .Id3ChunkSize = 44,
          .Id3ChunkEnd = 198,
          .Id3TagExtent = 44,
          .InsertAt = 198}},
        {"AIFF takes \"id3 \" too",
         Aiff(Concat(Chunk("COMM", Bytes(18, 1), true), Chunk("id3 ", kTag, true))),
         {.Container = TChunkContainer::Aiff,
          .FormMatches = true,
          .ContainerSize = 82,
          .HasId3Chunk = true,
          .Id3ChunkAt = 38,
          .Id3ChunkSize = 44,
          .Id3ChunkEnd = 90,
          .Id3TagExtent = 44,
          .InsertAt = 90}},
        {"WAV takes \"ID3 \" too",
         Wav(Concat(Concat(kFmt, Chunk("ID3 ", kTag)), kData)),
         {.FormMatches = true,
          .ContainerSize = 188,
          .HasId3Chunk = true,
          .Id3ChunkAt = 36,
          .Id3ChunkUpperCase = true,
          .Id3ChunkSize = 44,
          .Id3ChunkEnd = 88,
          .Id3TagExtent = 44,
          .InsertAt = 196}},
        {"both spellings: the first chunk is the ID3 chunk",
         Wav(Concat(Concat(Concat(kFmt, kId3), kData), Chunk("ID3 ", kTag))),
         {.FormMatches = true,
          .ContainerSize = 240,
          .HasId3Chunk = true,
          .Id3ChunkAt = 36,
          .Id3ChunkSize = 44,
          .Id3ChunkEnd = 88,
          .Id3TagExtent = 44,
          .InsertAt = 248}},
        {"AIFC",
         Aiff(Chunk("COMM", Bytes(18, 1), true), "AIFC"),
         {.Container = TChunkContainer::Aiff, .FormMatches = true, .ContainerSize = 30, .InsertAt = 38}},
        {"RIFF of another form", Container("RIFF", "AVI ", Concat(kFmt, kId3)), {.ContainerSize = 80}},
        {"FORM of another form",
         Container("FORM", "8SVX", kFmt, true),
         {.Container = TChunkContainer::Aiff, .ContainerSize = 28}},
        {"too short for a form type", FromHex("52 49 46 46 04 00 00 00 57 41"), {}},
    };
    // The checks below are EXPECTs, so one run shows every wrong field of a layout and still goes
    // on to the remaining cases.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::TMemoryStream stream(c.file);
        const TChunkLayout got = Id3v2::ReadChunkLayout(stream);
        const TChunkLayout& want = c.expected;
        // The size is the real number of bytes, not what the headers claim: the cut file has 66
        // bytes although its RIFF size of 80 promises 88.
        EXPECT_EQ(got.FileSize, c.file.size());
        EXPECT_EQ(got.Container, want.Container);
        // When this is false the chunks are not reported at all: the AVI case contains an ID3
        // chunk, yet its expected layout has only the container size.
        EXPECT_EQ(got.FormMatches, want.FormMatches);
        // This is the size as stored, even where it disagrees with the file. Bytes behind the RIFF
        // chunk do not raise it, and without a usable ds64 it stays at 0xFFFFFFFF.
        EXPECT_EQ(got.ContainerSize, want.ContainerSize);
        EXPECT_EQ(got.SizeFieldAt, want.SizeFieldAt);
        EXPECT_EQ(got.SizeIs64, want.SizeIs64);
        // Set when the size field holds 0xFFFFFFFF and no usable ds64 explains it, be it absent
        // or, with 20 data bytes, too short. An RF64 file with a plain 32-bit size needs no ds64
        // and leaves this false.
        EXPECT_EQ(got.Ds64Missing, want.Ds64Missing);
        EXPECT_EQ(got.HasId3Chunk, want.HasId3Chunk);
        // With several ID3 chunks this is the first, whatever its spelling: the case with both
        // expects 36, not the later one at 196.
        EXPECT_EQ(got.Id3ChunkAt, want.Id3ChunkAt);
        // The spelling is kept apart from the position because either one is accepted in either
        // container, so the container alone does not tell which id the chunk has.
        EXPECT_EQ(got.Id3ChunkUpperCase, want.Id3ChunkUpperCase);
        // The claimed data size, without header and pad byte. For the cut chunk it stays 44 while
        // the end below is 66, the end of the file, so the end must not be computed from the size
        // alone.
        EXPECT_EQ(got.Id3ChunkSize, want.Id3ChunkSize);
        EXPECT_EQ(got.Id3ChunkEnd, want.Id3ChunkEnd);
        // The length the tag itself claims, which may differ from the chunk's size. It is 0 for
        // the chunk of 20 zero bytes, where the chunk exists but holds no tag, and 44 for the cut
        // chunk although part of the tag is gone.
        EXPECT_EQ(got.Id3TagExtent, want.Id3TagExtent);
        // Normally the end of the last whole chunk. Where a chunk claims too much, as the 1000
        // bytes claimed at 36, the position stays in front of it. A small last chunk is passed
        // over too: the 8-byte junk chunk spans 144 to 160, and the expected position is 144.
        EXPECT_EQ(got.InsertAt, want.InsertAt);
    }
}

// No file is needed here, since a plan depends only on the layout's numbers, the tag length and
// the padding wanted. That lets the table reach sizes around 4 GiB and beyond at no cost.
TEST(Id3v2ChunkPlan, Table) {
    // A syncsafe size has 28 usable bits and does not count the 10-byte tag header, so the largest
    // tag is 268435455 + 10 bytes. That is an odd number, so a chunk filled by it also needs a pad
    // byte.
    constexpr std::uint64_t kMost = Id3v2::kLargestSyncsafe + 10;  // largest tag, header included
    // A WAV file of 1000 bytes whose chunks fill its RIFF chunk.
    const TChunkLayout wav{.FileSize = 1000, .FormMatches = true, .ContainerSize = 992, .InsertAt = 1000};
    // Each call changes a copy, so the cases cannot influence one another and each one shows only
    // how it differs from the plain file.
    const auto with = [&wav](auto change) {
        TChunkLayout layout = wav;
        change(layout);
        return layout;
    };
    // An ID3 chunk at 500 with a tag of old_tag bytes in its size bytes.
    const auto id3_at_500 = [&with](std::uint32_t size, std::uint64_t old_tag, std::uint64_t file_size) {
        // InsertAt keeps the 1000 of the plain file whatever file_size is. The expected plans
        // replace from 500, so an existing ID3 chunk decides the position and InsertAt does not.
        return with([=](TChunkLayout& l) {
            l.FileSize = file_size;
            // The chunks fill the container up to the file's end, so an ID3 chunk that ends before
            // file_size has other chunks behind it.
            l.ContainerSize = file_size - 8;
            l.HasId3Chunk = true;
            l.Id3ChunkAt = 500;
            l.Id3ChunkSize = size;
            // The pad byte belongs to the chunk's span: 1001 data bytes at 508 end at 1510. A
            // file_size of 1510 makes this the last chunk, while 3000 leaves chunks behind it that
            // would have to move.
            l.Id3ChunkEnd = 508 + size + size % 2;
            l.Id3TagExtent = old_tag;
        });
    };
    const auto rf64 = [&with](std::uint64_t container_size, bool in_ds64) {
        // FileSize and InsertAt stay at 1000 even for a container of 5,000,000,000 bytes. These
        // cases are about the arithmetic of the size field alone.
        return with([=](TChunkLayout& l) {
            l.Container = TChunkContainer::Rf64;
            l.ContainerSize = container_size;
            l.SizeIs64 = in_ds64;
            // The ds64 chunk starts at 12 and its data at 20, where the 64-bit RIFF size comes
            // first. The 32-bit size of the file header is at 4.
            l.SizeFieldAt = in_ds64 ? 20 : 4;
        });
    };
    struct Case {
        const char* name;
        TChunkLayout layout;
        // The length of the new tag before padding, its 10-byte header included. It is compared
        // with the old tag's length to see whether the tag can be written in place.
        std::uint64_t frames;
        // The refusal cases set only Refusal and so rely on How defaulting to Refuse. For the
        // other routes the sums show where the size comes from: 992 for the old container, 8 for
        // the new chunk header and 5096 for 1000 bytes of tag with 4096 of padding.
        TChunkSavePlan expected;
    } cases[] = {
        {"no ID3 chunk, chunks end the file: appended",
         wav,
         1000,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 1000,
          .ReplaceTo = 1000,
          .ChunkSize = 5096,
          .ContainerSize = 992 + 8 + 5096}},
        {"odd tag made even",
         wav,
         1001,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 1000,
          .ReplaceTo = 1000,
          .ChunkSize = 5098,
          .ContainerSize = 992 + 8 + 5098}},
        {"bytes behind the insertion point: rewritten",
         with([](TChunkLayout& l) { l.FileSize = 1100; }),
         1000,
         {.How = Route::Rewrite,
          .Padding = 4096,
          .ReplaceFrom = 1000,
          .ReplaceTo = 1000,
          .ChunkSize = 5096,
          .ContainerSize = 992 + 8 + 5096}},
        {"odd insertion point: a pad byte first",
         with([](TChunkLayout& l) {
             // The last chunk ends at 999 without its pad byte. Chunks must start at even offsets,
             // so the plan supplies that byte first and the new chunk starts at 1000. The
             // container has to count it: 991 + 1 + 8 + 5096 = 6096.
             l.FileSize = 999;
             l.ContainerSize = 991;
             l.InsertAt = 999;
         }),
         1000,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 999,
          .ReplaceTo = 999,
          .PadByteFirst = true,
          .ChunkSize = 5096,
          .ContainerSize = 991 + 1 + 8 + 5096}},
        {"insertion behind a chunk that passes the container's end: it is taken in",
         with([](TChunkLayout& l) { l.ContainerSize = 900; }),
         1000,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 1000,
          .ReplaceTo = 1000,
          .ChunkSize = 5096,
          .ContainerSize = 992 + 8 + 5096}},
        {"tag with room: in place",
         id3_at_500(2000, 1500, 3000),
         1000,
         {.How = Route::InPlace, .Padding = 500, .TagAt = 508}},
        {"tag exactly the new size: in place",
         id3_at_500(2000, 1000, 3000),
         1000,
         {.How = Route::InPlace, .TagAt = 508}},
        // The chunk of 1001 bytes and its pad byte become one of 5098: the
        // container gains 4096 bytes (not 4097 or 4098).
        {"odd last chunk too small: grown by appending",
         id3_at_500(1001, 1001, 1510),
         1002,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 500,
          .ReplaceTo = 1510,
          .ChunkSize = 5098,
          .ContainerSize = 1502 + 4096}},
        {"chunk with room behind its tag keeps it",
         id3_at_500(1200, 1000, 1708),
         1100,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 500,
          .ReplaceTo = 1708,
          .ChunkSize = 200 + 5196,
          .ContainerSize = 1700 + 5196 - 1000}},
        {"chunk cut short by the end of the file: grown from what it holds",
         with([](TChunkLayout& l) {
             // From 508 to the file's end at 600 the chunk holds 92 bytes, 44 of them the tag. The
             // 48 behind the tag are kept, giving a chunk of 48 + 5096 = 5144. Counting from the
             // claimed 100000 instead would carry along bytes that do not exist.
             l.FileSize = 600;
             l.ContainerSize = 592;
             l.HasId3Chunk = true;
             l.Id3ChunkAt = 500;
             l.Id3ChunkSize = 100000;
             l.Id3ChunkEnd = 600;
             l.Id3TagExtent = 44;
         }),
         1000,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 500,
          .ReplaceTo = 600,
          .ChunkSize = 48 + 5096,
          .ContainerSize = 592 + 8 + 48 + 5096 - 100}},
        {"chunks behind a chunk too small: rewritten",
         id3_at_500(1001, 1001, 3000),
         1002,
         {.How = Route::Rewrite,
          .Padding = 4096,
          .ReplaceFrom = 500,
          .ReplaceTo = 1510,
          .ChunkSize = 5098,
          .ContainerSize = 2992 + 4096}},
        {"ID3 chunk behind the RIFF chunk: the RIFF size stays",
         with([](TChunkLayout& l) {
             // The container ends at 8 + 992 = 1000, just where this ID3 chunk starts, so the
             // chunk was never counted in the RIFF size. Growing it must leave that size at 992,
             // or the container would suddenly claim bytes it did not own.
             l.FileSize = 1052;
             l.HasId3Chunk = true;
             l.Id3ChunkAt = 1000;
             l.Id3ChunkSize = 44;
             l.Id3ChunkEnd = 1052;
             l.Id3TagExtent = 44;
         }),
         1000,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 1000,
          .ReplaceTo = 1052,
          .ChunkSize = 5096,
          .ContainerSize = 992}},
        {"ID3 chunk without a tag is filled, not followed by a second one",
         id3_at_500(20, 0, 2000),
         1000,
         {.How = Route::Rewrite,
          .Padding = 4096,
          .ReplaceFrom = 500,
          .ReplaceTo = 528,
          .ChunkSize = 20 + 5096,
          .ContainerSize = 1992 + 5096}},
        {"tag claims more than its chunk", id3_at_500(44, 60, 2000), 1000, {.Refusal = Id3v2::ResultBadStructure}},
        {"tag claims more than the file has", id3_at_500(44, 44, 530), 40, {.Refusal = Id3v2::ResultBadStructure}},
        {"RIFF size would pass 4 GiB",
         with([](TChunkLayout& l) { l.ContainerSize = 0xFFFFFFFFull - 5000; }),
         1000,
         {.Refusal = Id3v2::ResultContainerTooBig}},
        {"RIFF size reaching 0xFFFFFFFF fits",
         with([](TChunkLayout& l) { l.ContainerSize = 0xFFFFFFFFull - 5104; }),
         1000,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 1000,
          .ReplaceTo = 1000,
          .ChunkSize = 5096,
          .ContainerSize = 0xFFFFFFFF}},
        {"RF64 size of 32 bits cannot become 0xFFFFFFFF",
         rf64(0xFFFFFFFFull - 5104, false),
         1000,
         {.Refusal = Id3v2::ResultContainerTooBig}},
        {"RF64 size in ds64 passes 4 GiB",
         rf64(5'000'000'000, true),
         1000,
         {.How = Route::Append,
          .Padding = 4096,
          .ReplaceFrom = 1000,
          .ReplaceTo = 1000,
          .ChunkSize = 5096,
          .ContainerSize = 5'000'000'000 + 5104}},
        {"RF64 size in ds64 that cannot grow",
         rf64(~0ull - 100, true),
         1000,
         {.Refusal = Id3v2::ResultContainerTooBig}},
        {"RF64 with ds64, form not WAVE",
         with([](TChunkLayout& l) {
             // A wrong form type gets the RF64 result only when the size belongs in ds64, present
             // as here or missing as in the next case. With a plain 32-bit size the same mismatch
             // ends in ResultOtherFailure.
             l.Container = TChunkContainer::Rf64;
             l.SizeIs64 = true;
             l.FormMatches = false;
         }),
         1000,
         {.Refusal = Id3v2::ResultBadRf64}},
        {"RF64 whose ds64 is missing, form not WAVE",
         with([](TChunkLayout& l) {
             // Both faults are present and the form type decides: the next case, with the ds64
             // missing but the form right, expects ResultOtherFailure. Swapping the two checks in
             // the planner would change the code reported here.
             l.Container = TChunkContainer::Rf64;
             l.Ds64Missing = true;
             l.FormMatches = false;
         }),
         1000,
         {.Refusal = Id3v2::ResultBadRf64}},
        {"RF64 whose ds64 is missing",
         with([](TChunkLayout& l) {
             l.Container = TChunkContainer::Rf64;
             l.Ds64Missing = true;
         }),
         1000,
         {.Refusal = Id3v2::ResultOtherFailure}},
        {"RF64 with a plain size, form not WAVE",
         with([](TChunkLayout& l) {
             l.Container = TChunkContainer::Rf64;
             l.FormMatches = false;
         }),
         1000,
         {.Refusal = Id3v2::ResultOtherFailure}},
        {"RIFF or FORM of another form",
         with([](TChunkLayout& l) { l.FormMatches = false; }),
         1000,
         {.Refusal = Id3v2::ResultOtherFailure}},
        {"ds64 RIFF size too small to pass ds64",
         with([](TChunkLayout& l) {
             // A size of 4 ends the container at 12, in front of the ds64 chunk that holds this
             // very size at 20. The numbers contradict each other, so the plan refuses rather than
             // insert a chunk at 12, ahead of ds64.
             l.Container = TChunkContainer::Rf64;
             l.SizeIs64 = true;
             l.SizeFieldAt = 20;
             l.ContainerSize = 4;
             l.InsertAt = 12;
         }),
         1000,
         {.Refusal = Id3v2::ResultBadStructure}},
        {"frames too large for the size field", wav, kMost + 1, {.Refusal = Id3v2::ResultOtherFailure}},
        {"fresh padding would pass the size field", wav, kMost - 100, {.Refusal = Id3v2::ResultOtherFailure}},
        {"the largest tag still fits its old space",
         id3_at_500(static_cast<std::uint32_t>(kMost), kMost, 600 + kMost),
         kMost,
         {.How = Route::InPlace, .TagAt = 508}},
    };
    // Only the fields that matter for the expected route are compared, so a case need not state
    // what the others hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 4096 is the padding for a tag that gets new space. It is not trimmed to make a tag
        // fit: with kMost - 100 bytes the plan is a refusal, although 100 bytes of padding would
        // still go in.
        const TChunkSavePlan plan = Id3v2::PlanChunkSave(c.layout, c.frames, 4096);
        const TChunkSavePlan& want = c.expected;
        EXPECT_EQ(plan.How, want.How);
        if (want.How == Route::Refuse) {
            EXPECT_EQ(plan.Refusal, want.Refusal);
            continue;
        }
        // In place, the padding is what the old tag leaves over, 1500 - 1000 = 500, and not the
        // 4096 asked for. The extra byte that makes an odd tag even is not counted here: 1001 +
        // 4096 gives 5097, the chunk gets 5098, and Padding stays 4096.
        EXPECT_EQ(plan.Padding, want.Padding);
        if (want.How == Route::InPlace) {
            // The tag starts behind the chunk's 8-byte header, hence 508 for a chunk at 500. The
            // chunk and container sizes do not change on this route.
            EXPECT_EQ(plan.TagAt, want.TagAt);
            continue;
        }
        EXPECT_EQ(plan.ReplaceFrom, want.ReplaceFrom);
        EXPECT_EQ(plan.ReplaceTo, want.ReplaceTo);
        EXPECT_EQ(plan.PadByteFirst, want.PadByteFirst);
        // Room behind the old tag survives: a chunk of 1200 with a tag of 1000 keeps its last 200
        // bytes, so 5196 bytes of new tag make 5396. The new tag of 1100 would fit the chunk, but
        // in place is decided by the tag's own length.
        EXPECT_EQ(plan.ChunkSize, want.ChunkSize);
        // The limit is exact. Adding 5104 to 0xFFFFFFFF - 5104 is accepted for RIFF, but RF64
        // refuses it in its 32-bit field, where 0xFFFFFFFF means that the size is in ds64. A
        // 64-bit size is refused only when the sum would wrap.
        EXPECT_EQ(plan.ContainerSize, want.ContainerSize);
    }
}

// Where the file system shares blocks, a rewrite's padding grows by less
// than a block so that the chunks behind the tag move by whole blocks; every
// other plan stays as it was.
TEST(Id3v2ChunkPlan, RewritesGrowTheirPaddingToMoveWholeBlocksWhereBlocksAreShared) {
    // An ID3 chunk of 44 bytes at 500 with 2448 bytes of chunks behind it.
    const TChunkLayout id3_in_front{.FileSize = 3000,
                                    .FormMatches = true,
                                    .ContainerSize = 2992,
                                    .HasId3Chunk = true,
                                    .Id3ChunkAt = 500,
                                    .Id3ChunkSize = 44,
                                    .Id3ChunkEnd = 552,
                                    .Id3TagExtent = 44,
                                    .InsertAt = 3000};
    // With the file ending at 552 the ID3 chunk is the last one, so the same growth becomes an
    // append.
    TChunkLayout at_end = id3_in_front;
    at_end.FileSize = 552;
    at_end.ContainerSize = 544;
    const struct {
        const char* name;
        TChunkLayout layout;
        std::uint64_t frames;
        // Zero stands for a file system that does not share blocks.
        std::int64_t block;
        // For 1000 bytes the new chunk takes 5096 + 8 in place of 52, a shift of 5052. That is 956
        // past a whole block, so 3140 more bytes of padding make it 8192. The second case adds
        // those 3140 bytes to the tag itself, and nothing is left to grow.
        bool grows;
    } cases[] = {
        {"rewrite, even shift", id3_in_front, 1000, 4096, true},
        {"rewrite, shift already whole blocks", id3_in_front, 1000 + 4096 - (5096 + 8 - 52) % 4096, 4096, false},
        {"rewrite, odd tag: its chunk is made even first", id3_in_front, 999, 4096, true},
        {"no sharing", id3_in_front, 1000, 0, false},
        {"append: nothing moves", at_end, 1000, 4096, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A first plan with the normal padding is needed to learn the route and the shift, as the
        // extra padding depends on both.
        const TChunkSavePlan plan = Id3v2::PlanChunkSave(c.layout, c.frames, 4096);
        // The padding the save route adds where the kernel shares blocks.
        const std::int64_t extra = plan.How == TChunkSavePlan::Route::Rewrite
                                       ? Platform::PaddingToShareBlocks(Id3v2::ChunkShift(plan), c.block)
                                       : 0;
        // The plan is made again with the larger padding instead of being patched, so that chunk
        // size, container size and evenness all come from the same calculation.
        const TChunkSavePlan sharing =
            extra > 0 ? Id3v2::PlanChunkSave(c.layout, c.frames, 4096 + static_cast<std::uint32_t>(extra)) : plan;
        EXPECT_EQ(sharing.Padding > plan.Padding, c.grows);
        // Leaving here also keeps the case with block 0 away from the remainder below, which would
        // divide by zero.
        if (!c.grows) {
            EXPECT_EQ(sharing.Padding, plan.Padding);
            continue;
        }
        // A whole block or more would be wasted space, since a smaller amount already reaches the
        // next block boundary.
        EXPECT_LT(sharing.Padding - plan.Padding, static_cast<std::uint32_t>(c.block));
        EXPECT_EQ(Id3v2::ChunkShift(sharing) % c.block, 0);
        // The container must grow by exactly what the chunk grows, here 3140 bytes. Otherwise the
        // stored RIFF size would no longer match the chunks inside it.
        EXPECT_EQ(sharing.ContainerSize - plan.ContainerSize, sharing.ChunkSize - plan.ChunkSize);
    }
}
