/*
 * Translates the numbers of a chunk plan into the patches or pieces that the platform's save
 * carries out; nothing is written here. An InPlace plan becomes a single patch. For the other
 * routes the chunk is built up to the end of the tag, the zero bytes still due are counted, and
 * both go to PlanAppend or PlanRewrite together with a new container size field.
 */
#include "Id3v2Tags/Id3v2ChunkWrite.h"

#include <stdexcept>
#include <vector>

#include "Id3v2Tags/Id3v2Size.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/Endian.h"

namespace Id3v2 {

namespace {

// The container size field of the plan, in the container's byte order and
// width (the field lies at layout.SizeFieldAt).
std::vector<std::uint8_t> ContainerSizeField(const TChunkLayout& layout, const TChunkSavePlan& plan) {
    std::vector<std::uint8_t> field;
    if (layout.SizeIs64) {
        Platform::PutLE64(field, plan.ContainerSize);
    } else if (SizesAreBigEndian(layout.Container)) {
        // The cast loses nothing: PlanNewChunk refuses a container size above 32 bits unless
        // SizeIs64 is set.
        Platform::PutBE32(field, static_cast<std::uint32_t>(plan.ContainerSize));
    } else {
        Platform::PutLE32(field, static_cast<std::uint32_t>(plan.ContainerSize));
    }
    return field;
}

// The chunk's bytes up to the end of the tag: an optional pad byte, id and
// size, the tag (its header grown by extra). Zero bytes up to the chunk
// size follow them.
std::vector<std::uint8_t> ChunkBytes(const TChunkLayout& layout, const TChunkSavePlan& plan,
                                     std::span<const std::uint8_t> tag, std::int64_t extra) {
    // A larger tag would make the count of zero bytes in ChunkWritePlan negative.
    if (tag.size() + static_cast<std::uint64_t>(extra) > plan.ChunkSize)
        throw std::logic_error("the tag is larger than its chunk");
    std::vector<std::uint8_t> bytes;
    if (plan.PadByteFirst) bytes.push_back(0);
    const char* id = Id3ChunkIdToWrite(layout);
    bytes.insert(bytes.end(), id, id + 4);
    if (SizesAreBigEndian(layout.Container)) {
        Platform::PutBE32(bytes, plan.ChunkSize);
    } else {
        Platform::PutLE32(bytes, plan.ChunkSize);
    }
    const std::vector<std::uint8_t> header = TID3v2Tag::HeaderWithPadding(tag, static_cast<std::uint32_t>(extra));
    bytes.insert(bytes.end(), header.begin(), header.end());
    // The tag's own header is skipped because the one from HeaderWithPadding stands in its place.
    bytes.insert(bytes.end(), tag.begin() + kId3v2HeaderSize, tag.end());
    return bytes;
}

void PlanAppend(Platform::TSavePlan& save, const TChunkLayout& layout, const TChunkSavePlan& plan,
                std::span<const std::uint8_t> chunk, std::int64_t zeros) {
    const std::int64_t over_old = plan.ReplaceTo - plan.ReplaceFrom;
    const auto written = static_cast<std::int64_t>(chunk.size());
    // The chunk is split at the old end of the file. If 500 old bytes are replaced by 300 built
    // bytes and 300 zeros, the patch takes the 300 bytes and 200 zeros, and the append the other
    // 100 zeros.
    if (over_old <= written) {
        save.Patches.push_back({plan.ReplaceFrom, chunk.first(static_cast<std::size_t>(over_old)), 0});
        save.Append = Platform::TPatch{plan.ReplaceTo, chunk.subspan(static_cast<std::size_t>(over_old)), zeros};
    } else {
        save.Patches.push_back({plan.ReplaceFrom, chunk, over_old - written});
        save.Append = Platform::TPatch{plan.ReplaceTo, {}, zeros - (over_old - written)};
    }
    save.Patches.push_back({layout.SizeFieldAt, save.Own(ContainerSizeField(layout, plan)), 0});
}

void PlanRewrite(Platform::TSavePlan& save, const TChunkLayout& layout, const TChunkSavePlan& plan,
                 std::span<const std::uint8_t> chunk, std::int64_t zeros) {
    using Platform::TPiece;
    const std::span<const std::uint8_t> field = save.Own(ContainerSizeField(layout, plan));
    const std::int64_t after_field = layout.SizeFieldAt + static_cast<std::int64_t>(field.size());
    save.How = Platform::TSavePlan::Shape::Pieces;
    // PlanChunkSave refuses a chunk that would start before the end of the size field, so the
    // third piece has no negative length. With a 4-byte field at 4 and ReplaceFrom 144, it is 136
    // bytes from offset 8.
    save.Pieces = {TPiece::Old(0, layout.SizeFieldAt),
                   TPiece::New(field),
                   TPiece::Old(after_field, plan.ReplaceFrom - after_field),
                   TPiece::New(chunk),
                   TPiece::Zeros(zeros),
                   TPiece::Old(plan.ReplaceTo)};
    save.Room.Shift = ChunkShift(plan);
}

}  // namespace

Platform::TSavePlan ChunkWritePlan(const TChunkLayout& layout, const TChunkSavePlan& plan,
                                   std::span<const std::uint8_t> tag, std::int64_t extra) {
    Platform::TSavePlan save;
    if (plan.How == TChunkSavePlan::Route::InPlace) {
        save.Patches.push_back({plan.TagAt, tag, 0});
        return save;
    }
    const std::span<const std::uint8_t> chunk = save.Own(ChunkBytes(layout, plan, tag, extra));
    // A tag of 1001 bytes with extra 100 gives a chunk size of 1102 and 101 zeros: 100 are padding
    // the tag header claims, one makes the chunk even.
    const auto zeros = static_cast<std::int64_t>(plan.ChunkBytes()) - static_cast<std::int64_t>(chunk.size());
    // A refused plan must be turned away by the caller, as it would be taken for a rewrite here.
    if (plan.How == TChunkSavePlan::Route::Append) PlanAppend(save, layout, plan, chunk, zeros);
    else PlanRewrite(save, layout, plan, chunk, zeros);
    return save;
}

}  // namespace Id3v2
