// Saving a tag into the ID3 chunk of a WAV, RF64 or AIFF file: read the
// layout, plan from its numbers, build the tag in memory, then write it over
// the old tag, append the grown or new chunk, or rewrite the file through a
// replacement that is renamed over it.
#include <algorithm>
#include <memory>

#include "Id3v2Tags/Id3v2ChunkPlan.h"
#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Id3v2Tags/Id3v2ChunkWrite.h"
#include "Id3v2Tags/Id3v2RouteFailure.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/MemoryStream.h"
#include "Platform/ReadUpTo.h"
#include "Platform/SaveRoute.h"
#include "Platform/SharedBlocks.h"

namespace Id3v2 {

namespace {

// The container header the plan read: form type, and for RF64 the ds64
// fields up to the data size.
constexpr std::uint64_t kHeaderBytes = 12;
constexpr std::uint64_t kRf64HeaderBytes = 12 + 8 + 28;
// At the point of change: a chunk header and the header of the tag in it.
constexpr std::uint64_t kChangeBytes = 8 + 10;

// What the save reads of the file before writing: its layout, the plan made
// from it, and what the route checks right before writing (the length and
// header of the file, and the bytes where it changes).
struct TChunkFile {
    int Refusal = ResultOk;
    TChunkLayout Layout;
    TChunkSavePlan Plan;
    Platform::TFileSnapshot Head;
    Platform::TFileSnapshot AtChange;
};

Platform::TFileSnapshot Snapshot(Platform::TFileStream& file, std::int64_t size, std::int64_t offset, std::uint64_t count) {
    const auto available = static_cast<std::uint64_t>(std::max<std::int64_t>(file.Size() - offset, 0));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(count, available)));
    file.SetPosition(offset);
    bytes.resize(Platform::ReadUpTo(file, bytes.data(), bytes.size()));
    return {size, offset, std::move(bytes)};
}

TChunkFile ExamineChunkFile(const std::string& file_name, std::uint64_t frames_size, std::uint32_t default_padding) {
    TChunkFile chunked;
    std::unique_ptr<Platform::TFileStream> file;
    try {
        file = std::make_unique<Platform::TFileStream>(file_name, Platform::FileOpenMode::Read);
    } catch (const Platform::Exception&) {
        chunked.Refusal = ResultCannotOpen;
        return chunked;
    }
    try {
        chunked.Layout = ReadChunkLayout(*file);
        chunked.Plan = PlanChunkSave(chunked.Layout, frames_size, default_padding);
        if (chunked.Plan.How == TChunkSavePlan::Route::Refuse) {
            chunked.Refusal = chunked.Plan.Refusal;
            return chunked;
        }
        const bool rf64 = chunked.Layout.Container == TChunkContainer::Rf64;
        chunked.Head = Snapshot(*file, static_cast<std::int64_t>(chunked.Layout.FileSize), 0,
                                rf64 ? kRf64HeaderBytes : kHeaderBytes);
        const std::int64_t change = chunked.Plan.How == TChunkSavePlan::Route::InPlace ? chunked.Layout.Id3ChunkAt
                                                                                     : chunked.Plan.ReplaceFrom;
        chunked.AtChange = Snapshot(*file, -1, change, kChangeBytes);
    } catch (const Platform::Exception&) {
        chunked.Refusal = ResultBadStructure;
    }
    return chunked;
}

}  // namespace

int TID3v2Tag::SaveIntoChunk(const std::string& file_name) {
    const TChunkFile chunked = ExamineChunkFile(file_name, CalculateTagSize(0), DefaultPadding);
    if (chunked.Refusal != ResultOk) return chunked.Refusal;
    const TChunkSavePlan& plan = chunked.Plan;

    // The new tag is complete in memory before the file changes.
    Platform::TMemoryStream tag;
    const int built = SaveToStream(tag, plan.Padding);
    if (built != ResultOk) return built;
    const bool rewrite = plan.How == TChunkSavePlan::Route::Rewrite;
    try {
        if (rewrite) {
            Platform::RewriteFileWith(file_name, chunked.Head, [&](Platform::TFileStream& old, Platform::TFileStream& out) {
                chunked.AtChange.Check(old);
                // Where the kernel shares blocks, the padding grows by less
                // than a block so that the audio behind the chunk moves by
                // whole blocks and is shared instead of copied.
                const TChunkSavePlan sharing = PlanChunkSaveSharingBlocks(
                    chunked.Layout, CalculateTagSize(0), DefaultPadding, plan, Platform::SharedBlockSize(old, out));
                const bool aligned = sharing.Padding > plan.Padding && GrowPadding(tag, sharing.Padding - plan.Padding);
                WriteRewrittenFile(old, out, chunked.Layout, aligned ? sharing : plan, tag.Bytes());
            });
        } else {
            Platform::WriteInPlaceWith(file_name, chunked.Head, [&](Platform::TFileStream& file) {
                chunked.AtChange.Check(file);
                if (plan.How == TChunkSavePlan::Route::InPlace) {
                    file.SetPosition(plan.TagAt);
                    file.WriteBytes(tag.Bytes());
                } else {
                    AppendPlannedChunk(file, chunked.Layout, plan, tag.Bytes(), [&file] { file.Flush(); });
                }
            });
        }
    } catch (...) {
        return RouteFailureCode(std::current_exception(), !rewrite);
    }
    return ResultOk;
}

}  // namespace Id3v2
