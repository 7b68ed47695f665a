// Saving: the tag written in place at the end of a file.
#include <exception>
#include <limits>
#include <memory>

#include "ApeTags/ApeItemWalk.h"
#include "ApeTags/ApeTag.h"
#include "ApeTags/ApeTagLocation.h"
#include "Platform/FileStream.h"
#include "Platform/Endian.h"
#include "Platform/FileSystem.h"

namespace ApeTags {

namespace {

constexpr std::uint32_t kHeaderFlags = kFlagHasHeader | kFlagIsHeader;
constexpr std::uint32_t kFooterFlags = kFlagHasHeader;

std::uint32_t ItemFlags(TAPEv2FrameKind kind) {
    // An item whose kind was never set holds bytes a caller put there
    // directly; they are kept as binary so that no reader takes them for
    // text they may not be.
    return kind == TAPEv2FrameKind::fkText ? kItemKindText << kItemKindShift : kItemKindBinary << kItemKindShift;
}

}  // namespace

std::vector<std::uint8_t> TAPEv2Tag::BuildTagBytes() const {
    TAPEv2Record record;
    record.Version = kVersion2;
    record.TagSize = CalculateTagSize();
    record.ItemCount = static_cast<std::uint32_t>(Frames.size());
    record.Flags = kHeaderFlags;
    std::vector<std::uint8_t> out = BuildRecord(record);
    out.reserve(static_cast<std::size_t>(kRecordSize) + record.TagSize);
    for (const auto& frame : Frames) {
        const auto& value = frame->Stream.Bytes();
        Platform::PutLE32(out, static_cast<std::uint32_t>(value.size()));
        Platform::PutLE32(out, ItemFlags(frame->Format));
        const std::vector<std::uint8_t> key = TextEncoding->GetBytes(frame->Name);
        out.insert(out.end(), key.begin(), key.end());
        out.push_back(0);
        out.insert(out.end(), value.begin(), value.end());
    }
    record.Flags = kFooterFlags;
    const std::vector<std::uint8_t> footer = BuildRecord(record);
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
}

int TAPEv2Tag::SaveToFile(const std::string& file_name) {
    RemoveEmptyFrames();
    if (Frames.empty()) return apeNothingToSave;
    try {
        // Sizes are written in 32 bits: a tag (header included) that does
        // not fit is refused before the file is opened.
        if (ItemsSize64() + 2 * kRecordSize > std::numeric_limits<std::uint32_t>::max()) return apeFailed;
        // The new tag is complete in memory before the file changes.
        const std::vector<std::uint8_t> tag = BuildTagBytes();

        const bool exists = Platform::FileExists(file_name);
        Platform::TFileStream file(file_name, exists ? Platform::FileOpenMode::ReadWrite : Platform::FileOpenMode::Create);
        const TAPEv2Location location = LocateAPEv2Tag(file);
        std::vector<std::uint8_t> id3v1;
        if (location.HasId3v1) {
            file.SetPosition(location.StreamSize - kId3v1Size);
            id3v1 = file.ReadBytes(static_cast<std::size_t>(kId3v1Size));
        }

        std::int64_t write_at = location.HasId3v1 ? location.StreamSize - kId3v1Size : location.StreamSize;
        if (location.Found) {
            TAPEv2Record footer;
            if (!ReadFooter(file, location, footer)) return apeShortFooter;
            if (footer.Reserved != 0) return apeShortFooter;
            if (footer.Version != kVersion2 && footer.Version != kVersion1) return apeBadVersion;
            if ((footer.Flags & ~kFooterFlagsAllowed) != 0) return apeCorrupt;
            // The old tag is overwritten from its start, so that start must
            // be proven: a size or count that lies would otherwise put the
            // new tag over the audio.
            write_at = VerifiedTagStart(file, location, footer);
            if (write_at < 0) return apeCorrupt;
        }

        file.SetPosition(write_at);
        file.WriteBytes(tag);
        file.WriteBytes(id3v1);
        file.SetSize(file.Position());
        file.Flush();
        return apeOk;
    } catch (const std::exception&) {
        return apeFailed;
    }
}

}  // namespace ApeTags
