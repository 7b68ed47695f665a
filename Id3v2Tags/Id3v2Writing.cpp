// Serialising a tag, and putting it at the start of a file: over the old tag
// when it fits there, otherwise through a rewritten copy of the file that
// replaces the original in one atomic step. WAV, RF64 and AIFF files take
// the chunk route of Id3v2ChunkSave.cpp instead.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Format.h"
#include "Id3v2Tags/Id3v2OtherContainers.h"
#include "Id3v2Tags/Id3v2RouteFailure.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/RegularFile.h"
#include "Platform/MemoryStream.h"
#include "Platform/SaveRoute.h"
#include "Id3v2Tags/Id3v2SavePlan.h"

namespace Id3v2 {

namespace {

void PutSyncsafe(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const auto bytes = EncodeSyncsafe(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The two flag bytes of a frame for the tag's version.
std::uint16_t FrameFlags(const TID3v2Frame& f, std::uint8_t version) {
    std::uint16_t flags = 0;
    const auto set = [&flags](bool on, std::uint16_t bit) {
        if (on) flags |= bit;
    };
    if (version == 3) {
        using namespace FrameFlags3;
        set(f.TagAlterPreservation, TagAlterPreservation);
        set(f.FileAlterPreservation, FileAlterPreservation);
        set(f.ReadOnly, ReadOnly);
        set(f.Compressed, Compressed);
        set(f.Encrypted, Encrypted);
        set(f.GroupingIdentity, GroupingIdentity);
    } else {
        using namespace FrameFlags4;
        set(f.TagAlterPreservation, TagAlterPreservation);
        set(f.FileAlterPreservation, FileAlterPreservation);
        set(f.ReadOnly, ReadOnly);
        set(f.GroupingIdentity, GroupingIdentity);
        set(f.Compressed, Compressed);
        set(f.Encrypted, Encrypted);
        set(f.Unsynchronised, Unsynchronised);
        set(f.DataLengthIndicator, DataLengthIndicator);
    }
    return flags;
}

// Frame header and the extra bytes that follow it. The data length is
// written as each version defines it: plain big-endian in ID3v2.3, syncsafe
// in ID3v2.4.
std::vector<std::uint8_t> FrameHeader(const TID3v2Frame& f, std::uint8_t version, std::uint32_t frame_size) {
    std::vector<std::uint8_t> out(f.ID, f.ID + 4);
    if (version == 3) {
        Platform::PutBE32(out, frame_size);
    } else {
        PutSyncsafe(out, frame_size);
    }
    Platform::PutBE16(out, f.Flags);
    if (version == 3) {
        if (f.Compressed || f.DataLengthIndicator) Platform::PutBE32(out, f.DataLength);
        if (f.Encrypted) out.push_back(f.EncryptionMethod);
        if (f.GroupingIdentity) out.push_back(f.GroupIdentifier);
    } else {
        if (f.GroupingIdentity) out.push_back(f.GroupIdentifier);
        if (f.Encrypted) out.push_back(f.EncryptionMethod);
        if (f.DataLengthIndicator) PutSyncsafe(out, f.DataLength);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> TID3v2Tag::HeaderWithPadding(std::span<const std::uint8_t> tag, std::uint32_t more) {
    std::vector<std::uint8_t> header(tag.begin(), tag.begin() + kId3v2HeaderSize);
    const auto size = EncodeSyncsafe(static_cast<std::uint32_t>(tag.size() - kId3v2HeaderSize + more));
    std::copy(size.begin(), size.end(), header.begin() + 6);
    return header;
}

int TID3v2Tag::SaveToStream(Platform::TStream& stream, std::uint32_t padding) {
    try {
        if (MajorVersion == 2) MajorVersion = 3;
        if (MajorVersion != 3 && MajorVersion != 4) return ResultBadVersion;
        // A size the 28-bit fields cannot hold is refused before anything is
        // written, rather than cut to its low 28 bits.
        const std::uint64_t tag_size = CalculateTagSize(padding);
        if (tag_size - 10 > kLargestSyncsafe) return ResultOtherFailure;

        PaddingToWrite = padding;
        HeaderFlags = Experimental ? kTagExperimental : 0;
        std::vector<std::uint8_t> header{'I', 'D', '3', MajorVersion, MinorVersion, HeaderFlags};
        PutSyncsafe(header, static_cast<std::uint32_t>(tag_size - 10));
        try {
            stream.WriteBytes(header);
            for (int i = 0; i < FrameCount(); ++i) {
                TID3v2Frame& f = Frame(i);
                if (!f.IsWritten()) continue;
                f.Flags = FrameFlags(f, MajorVersion);
                stream.WriteBytes(FrameHeader(f, MajorVersion, static_cast<std::uint32_t>(CalculateFrameSize(i))));
                stream.WriteBytes(f.Stream.Bytes());
            }
            const std::vector<std::uint8_t> zeros(std::min<std::uint32_t>(padding, 64 * 1024), 0);
            for (std::uint32_t left = padding; left > 0;) {
                const auto chunk = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(zeros.size()));
                stream.WriteBuffer(zeros.data(), chunk);
                left -= chunk;
            }
        } catch (const Platform::Exception&) {
            return ResultWriteFailed;
        }
        return ResultOk;
    } catch (const std::exception&) {
        return ResultOtherFailure;
    }
}

namespace {

// What the save reads of the file before it plans: its length, the bytes
// of the tag's header (the snapshot the route checks before writing) and the
// tag's extent; or that the file is a container that keeps its tag in a chunk.
struct TPlainFile {
    int Refusal = ResultOk;
    bool Chunked = false;
    std::uint64_t Size = 0;
    std::uint64_t OldExtent = 0;
    Platform::TFileSnapshot Snapshot;
};

TPlainFile ExaminePlainFile(const std::string& file_name) {
    TPlainFile plain;
    std::unique_ptr<Platform::TFileStream> file;
    try {
        file = std::make_unique<Platform::TFileStream>(file_name, Platform::FileOpenMode::Read);
    } catch (const Platform::Exception& error) {
        plain.Refusal = kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
        return plain;
    }
    try {
        plain.Size = static_cast<std::uint64_t>(file->Size());
        std::vector<std::uint8_t> head(
            static_cast<std::size_t>(std::min<std::uint64_t>(plain.Size, kContainerStartSize)));
        file->SetPosition(0);
        file->ReadBuffer(head.data(), head.size());
        // WAV, RF64 and AIFF files keep their tag in a chunk; a tag at
        // offset 0 would break them.
        TChunkContainer container{};
        std::uint8_t magic[4] = {};
        std::copy_n(head.begin(), std::min<std::size_t>(head.size(), 4), magic);
        plain.Chunked = ChunkContainerOf(magic, container);
        plain.OldExtent = ReadID3v2Extent(*file, 0);
        // Other containers have no place for a tag in front of them; a file
        // that already starts with a tag is tagged as before.
        if (!plain.Chunked && plain.OldExtent == 0 && StartsOtherContainer(head.data(), head.size()))
            plain.Refusal = ResultBadStructure;
        head.resize(std::min<std::size_t>(head.size(), 10));
        plain.Snapshot = {static_cast<std::int64_t>(plain.Size), 0, std::move(head)};
    } catch (const Platform::EReadFailed& error) {
        plain.Refusal = kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
    } catch (const Platform::Exception&) {
        plain.Refusal = ResultBadStructure;
    }
    return plain;
}

// The plan of a plain file: the new tag over the old one, or in front of the
// audio of a new file, where the padding can grow by what the tag's size
// field holds.
Platform::TSavePlan PlainSavePlan(const TPlainFile& plain, bool in_place, std::span<const std::uint8_t> tag,
                                  std::int64_t extra) {
    Platform::TSavePlan save;
    save.Expected = plain.Snapshot;
    if (in_place) {
        save.Patches.push_back({0, tag, 0});
        return save;
    }
    const auto old_extent = static_cast<std::int64_t>(plain.OldExtent);
    const auto size = static_cast<std::int64_t>(tag.size());
    save.How = Platform::TSavePlan::Shape::Pieces;
    save.Pieces = {
        Platform::TPiece::New(save.Own(TID3v2Tag::HeaderWithPadding(tag, static_cast<std::uint32_t>(extra)))),
        Platform::TPiece::New(tag.subspan(kId3v2HeaderSize)), Platform::TPiece::Zeros(extra),
        Platform::TPiece::Old(old_extent)};
    save.Room = {size + extra - old_extent, -1,
                 static_cast<std::int64_t>(kLargestSyncsafe) - (size - static_cast<std::int64_t>(kId3v2HeaderSize))};
    return save;
}

}  // namespace

int TID3v2Tag::SaveToFile(const std::string& file_name) {
    if (FrameCount() == 0) return ResultNoFrames;
    if (MajorVersion == 2) MajorVersion = 3;
    if (CalculateTotalFramesSize() == 0) return ResultNoContent;
    if (MajorVersion != 3 && MajorVersion != 4) return ResultBadVersion;

    bool created = false;
    int result = ResultOtherFailure;
    try {
        if (!Platform::FileExists(file_name) && !Platform::DirectoryExists(file_name)) {
            Platform::TFileStream(file_name, Platform::FileOpenMode::Create);
            created = true;
        }
        result = SaveToExistingFile(file_name);
    } catch (const std::exception&) {
        result = ResultOtherFailure;
    }
    // A file this save created is removed again when the save failed; when
    // the name was a link to a missing file, that is the file behind the
    // link, and the link stays.
    if (created && result != ResultOk) Platform::DeleteFile(Platform::ResolvedPath(file_name));
    return result;
}

int TID3v2Tag::SaveToExistingFile(const std::string& file_name) {
    // Folders, pipes and devices are not files a tag can go into.
    if (!Platform::IsRegularFile(file_name)) return ResultCannotOpen;
    const TPlainFile plain = ExaminePlainFile(file_name);
    if (plain.Refusal != ResultOk) return plain.Refusal;
    if (plain.Chunked) return SaveIntoChunk(file_name);
    const TId3v2SavePlan plan = PlanId3v2Save(plain.OldExtent, plain.Size, CalculateTagSize(0), DefaultPadding);
    if (plan.How == TId3v2SavePlan::Route::Refuse) return plan.Refusal;

    // The new tag is complete in memory before the file changes.
    Platform::TMemoryStream tag;
    const int built = SaveToStream(tag, plan.Padding);
    if (built != ResultOk) return built;
    const bool in_place = plan.How == TId3v2SavePlan::Route::InPlace;
    const std::span<const std::uint8_t> bytes = tag.Bytes();
    return kRouteFailureCodes.Code(Platform::CarryOutSave(
        file_name, [&](std::int64_t extra) { return PlainSavePlan(plain, in_place, bytes, extra); }));
}

}  // namespace Id3v2
