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
    Platform::TFileSnapshot Snapshot;
};

// Up to count bytes of the file from offset, as many as it holds.
Platform::TShownBytes Shown(Platform::TFileStream& file, std::int64_t offset, std::uint64_t count) {
    const auto available = static_cast<std::uint64_t>(std::max<std::int64_t>(file.Size() - offset, 0));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(count, available)));
    file.SetPosition(offset);
    bytes.resize(Platform::ReadUpTo(file, bytes.data(), bytes.size()));
    return {offset, std::move(bytes)};
}

TChunkFile ExamineChunkFile(const std::string& file_name, std::uint64_t frames_size, std::uint32_t default_padding) {
    TChunkFile chunked;
    std::unique_ptr<Platform::TFileStream> file;
    try {
        file = std::make_unique<Platform::TFileStream>(file_name, Platform::FileOpenMode::Read);
    } catch (const Platform::Exception& error) {
        chunked.Refusal = kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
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
        const std::int64_t change =
            chunked.Plan.How == TChunkSavePlan::Route::InPlace ? chunked.Layout.Id3ChunkAt : chunked.Plan.ReplaceFrom;
        chunked.Snapshot.Size = static_cast<std::int64_t>(chunked.Layout.FileSize);
        chunked.Snapshot.Ranges = {Shown(*file, 0, rf64 ? kRf64HeaderBytes : kHeaderBytes),
                                   Shown(*file, change, kChangeBytes)};
    } catch (const Platform::EReadFailed& error) {
        chunked.Refusal = kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
    } catch (const Platform::Exception&) {
        chunked.Refusal = ResultBadStructure;
    }
    return chunked;
}

}  // namespace

int TID3v2Tag::SaveIntoChunk(const std::string& file_name) {
    const std::uint64_t frames_size = CalculateTagSize(0);
    const TChunkFile chunked = ExamineChunkFile(file_name, frames_size, DefaultPadding);
    if (chunked.Refusal != ResultOk) return chunked.Refusal;

    // The new tag is complete in memory before the file changes.
    Platform::TMemoryStream tag;
    const int built = SaveToStream(tag, chunked.Plan.Padding);
    if (built != ResultOk) return built;
    const std::span<const std::uint8_t> bytes = tag.Bytes();
    // A rewrite's padding may grow as far as the chunk size and the tag's
    // size field hold it.
    const std::int64_t max_extra =
        std::min<std::int64_t>(0xFFFFFFFFll - DefaultPadding, static_cast<std::int64_t>(kLargestSyncsafe) -
                                                                  static_cast<std::int64_t>(bytes.size() - 10));
    return kRouteFailureCodes.Code(Platform::CarryOutSave(file_name, [&](std::int64_t extra) {
        const TChunkSavePlan plan =
            extra == 0 ? chunked.Plan
                       : PlanChunkSave(chunked.Layout, frames_size, DefaultPadding + static_cast<std::uint32_t>(extra));
        // A padding the container cannot take keeps the plan as it was.
        const bool grown = extra > 0 && plan.How == TChunkSavePlan::Route::Rewrite;
        Platform::TSavePlan save =
            ChunkWritePlan(chunked.Layout, grown ? plan : chunked.Plan, bytes, grown ? extra : 0);
        save.Expected = chunked.Snapshot;
        save.Room.MaxExtra = max_extra;
        return save;
    }));
}

}  // namespace Id3v2
