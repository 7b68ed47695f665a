// Saving: the tag built in memory, its place planned from what the file
// shows, then written in place at the end of the file.
#include <exception>
#include <limits>

#include "ApeTags/ApeItemWalk.h"
#include "ApeTags/ApeSavePlan.h"
#include "ApeTags/ApeTag.h"
#include "ApeTags/ApeTagLocation.h"
#include "Platform/Endian.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/SaveRoute.h"

namespace ApeTags {

namespace {

// Every failure of the route is the unexpected one: a file that cannot be
// opened (also when another of our processes holds it), one that changed
// since it was looked at, and any read, write or flush error.
constexpr Platform::TSaveFailureCodes kRouteFailureCodes{apeFailed, apeFailed, apeFailed,
                                                         apeFailed, apeFailed, apeFailed};

constexpr std::uint32_t kHeaderFlags = kFlagHasHeader | kFlagIsHeader;
constexpr std::uint32_t kFooterFlags = kFlagHasHeader;

std::uint32_t ItemFlags(TAPEv2FrameKind kind) {
    // An item whose kind was never set holds bytes a caller put there
    // directly; they are kept as binary so that no reader takes them for
    // text they may not be.
    return kind == TAPEv2FrameKind::fkText ? kItemKindText << kItemKindShift : kItemKindBinary << kItemKindShift;
}

// What a save needs of an existing file: the facts its plan is made from,
// the bytes it keeps behind the tag (a Lyrics3v2 block and an ID3v1 block,
// as they are), and what the file must still show when the new tag is
// written (its size, and its bytes from the old footer, or from the kept
// bytes, to the end).
struct TFileLook {
    TApeSaveFacts Facts;
    std::vector<std::uint8_t> Kept;
    Platform::TFileSnapshot Snapshot;
};

TFileLook LookAtFile(const std::string& file_name) {
    Platform::TFileStream file(file_name, Platform::FileOpenMode::Read);
    const TAPEv2Location location = LocateAPEv2Tag(file);
    TFileLook look;
    TApeSaveFacts& facts = look.Facts;
    facts.FileSize = location.StreamSize;
    facts.HasId3v1 = location.HasId3v1;
    facts.Lyrics3Size = location.Lyrics3Size;
    facts.TagFound = location.Found;
    if (location.Found) {
        facts.FooterComplete = ReadFooter(file, location, facts.Footer);
        if (facts.FooterComplete) facts.VerifiedStart = VerifiedTagStart(file, location, facts.Footer);
    }
    const std::int64_t kept = location.KeptSize();
    const std::int64_t tail = location.Found ? location.FooterPosition : location.StreamSize - kept;
    file.SetPosition(tail);
    std::vector<std::uint8_t> shown = file.ReadBytes(static_cast<std::size_t>(location.StreamSize - tail));
    look.Kept.assign(shown.end() - kept, shown.end());
    look.Snapshot = Platform::TFileSnapshot(location.StreamSize, tail, std::move(shown));
    return look;
}

// A file that did not exist holds only the new tag.
void WriteNewFile(const std::string& file_name, const std::vector<std::uint8_t>& bytes) {
    Platform::TFileStream file(file_name, Platform::FileOpenMode::Create);
    file.WriteBytes(bytes);
    file.Flush();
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
        std::vector<std::uint8_t> bytes = BuildTagBytes();
        const auto tag_size = static_cast<std::int64_t>(bytes.size());

        if (!Platform::FileExists(file_name)) {
            WriteNewFile(file_name, bytes);
            return apeOk;
        }
        const TFileLook look = LookAtFile(file_name);
        const TApeSavePlan plan = PlanApeSave(look.Facts, tag_size);
        if (plan.Result != apeOk) return plan.Result;
        bytes.insert(bytes.end(), look.Kept.begin(), look.Kept.end());
        const Platform::TSaveFailure failure = Platform::CarryOutSave(file_name, [&](std::int64_t) {
            Platform::TSavePlan patches;
            patches.Expected = look.Snapshot;
            patches.Patches.push_back({plan.WriteAt, bytes, 0});
            patches.CutAt = plan.CutAt;
            return patches;
        });
        return kRouteFailureCodes.Code(failure);
    } catch (const std::exception&) {
        // A failure while looking at the file is the unexpected one too.
        return apeFailed;
    }
}

}  // namespace ApeTags
