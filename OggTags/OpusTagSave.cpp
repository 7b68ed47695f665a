// Saving the comment header into an Ogg Opus or Vorbis file: the new header
// pages are built in memory, then written over the old ones when they take
// exactly their bytes, or into a new file that replaces the old one. The
// later pages of the same logical stream get their numbers moved when the
// header takes a different number of pages; every other byte is kept.
#include <algorithm>
#include <exception>

#include "OggTags/OggPageWalk.h"
#include "OggTags/OggSavePlan.h"
#include "OggTags/OggStream.h"
#include "OggTags/OpusTag.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/MemoryStream.h"
#include "Platform/SaveRoute.h"

namespace OggTags {

namespace {

// How this library reports the failures of the save route and of the read
// before it.
constexpr Platform::TSaveFailureCodes kRouteFailureCodes{
    .CannotOpen = OggResultCannotOpen,
    .InUse = OggResultInUse,
    .InUseInPlace = OggResultCannotOpen,
    .CannotCreateTemporary = OggResultFailed,
    .Changed = OggResultFailed,
    .WriteFailed = OggResultFailed,
};

// The bytes of the file the plan is made from that the route checks again:
// the size, and the identification and comment pages (their first 64 KiB).
Platform::TFileSnapshot SnapshotOf(Platform::TFileStream& file, const TOpusTag& reader) {
    constexpr std::int64_t kCompared = 64 * 1024;
    const std::int64_t size = file.Size();
    file.SetPosition(reader.HeaderStart);
    return {size, reader.HeaderStart,
            file.ReadBytes(static_cast<std::size_t>(std::min(reader.CommentEnd - reader.HeaderStart, kCompared)))};
}

}  // namespace

int TOpusTag::SaveToFile(const std::string& file_name) {
    if (!Platform::FileExists(file_name)) return OggResultCannotOpen;
    try {
        TOpusTag reader;
        Platform::TFileSnapshot as_read;
        try {
            Platform::TFileStream file(file_name, Platform::FileOpenMode::Read);
            if (reader.LoadFromStream(file) != OggResultOk) return OggResultNoCommentHeader;
            as_read = SnapshotOf(file, reader);
        } catch (const Platform::EFOpenError& error) {
            return kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
        }

        StreamKind = reader.StreamKind;
        SetupHeader = reader.SetupHeader;
        SetupOpen = reader.SetupOpen;
        const int padding_field = FrameIndex("PADDING");
        if (padding_field >= 0) DeleteFrame(padding_field);

        const bool vorbis = StreamKind == TOggStreamKind::Vorbis;
        std::int64_t other_bytes = 0;
        for (const auto& other : reader.OtherPages) other_bytes += other.Size;
        const TOggHeaderLayout layout{
            vorbis ? TOggCodec::Vorbis : TOggCodec::Opus, reader.CommentEnd - reader.CommentStart - other_bytes,
            reader.FirstPage.PageSequence, reader.LastHeaderSequence, !reader.OtherPages.empty()};
        TOggNewHeader header;
        header.CommentSize = CalculateTagSize();
        header.SetupSize = static_cast<std::int64_t>(SetupHeader.size());
        header.SetupOpen = SetupOpen || SetupHeader.empty();
        header.MaxPadding = MaxPaddingSize;
        const TOggSavePlan plan = PlanOggSave(layout, header);

        // The new pages, numbered on from the identification page.
        Platform::TMemoryStream pages;
        {
            std::vector<std::uint8_t> packets = BuildCommentPacket(plan.Padding);
            const auto comment_size = static_cast<std::int64_t>(packets.size());
            if (vorbis) packets.insert(packets.end(), SetupHeader.begin(), SetupHeader.end());
            Platform::TMemoryStream source(std::move(packets));
            TOGGStream writer(nullptr);
            writer.Header = reader.FirstPage;
            writer.Header.PageSequence = reader.FirstPage.PageSequence + 1;
            PagesWritten = writer.WritePackets(comment_size, source, pages, header.SetupOpen || !vorbis);
        }
        if (PagesWritten != plan.PageCount || pages.Size() != plan.PagesSize) return OggResultFailed;
        reader.PagesWritten = PagesWritten;

        // A read-only file is made writable for its owner, as the other
        // writers do, and read-only again when the save does not succeed; a
        // file that is refused is not touched.
        Platform::TAttributesResetForSave reset(file_name);
        if (!reset.Done()) return OggResultCannotOpen;
        const TRenumbering renumbering{reader.FirstPage.SerialNumber, plan.Shift};
        const std::span<const std::uint8_t> new_pages = pages.Bytes();
        const int result = kRouteFailureCodes.Code(Platform::CarryOutSave(file_name, [&](std::int64_t) {
            Platform::TSavePlan save;
            save.Expected = as_read;
            if (plan.InPlace) {
                // The plan goes in place only when no later page moves.
                save.Patches.push_back({reader.CommentStart, new_pages, 0});
                return save;
            }
            // The pages of other streams that lay among the old header pages
            // follow the new ones, in their order and as they were.
            save.How = Platform::TSavePlan::Shape::Pieces;
            save.Pieces = {Platform::TPiece::Old(0, reader.CommentStart), Platform::TPiece::New(new_pages)};
            for (const auto& other : reader.OtherPages)
                save.Pieces.push_back(Platform::TPiece::Old(other.Offset, other.Size));
            save.Pieces.push_back(Platform::TPiece::Transformed(
                reader.CommentEnd, Platform::TPiece::kToEnd,
                [renumbering](Platform::TStream& old_file, std::int64_t from, std::int64_t,
                              Platform::TStream& new_file) { CopyRenumbered(old_file, from, new_file, renumbering); }));
            return save;
        }));
        if (result == OggResultOk) reset.Keep();
        return result;
    } catch (const std::exception&) {
        return OggResultFailed;
    }
}

}  // namespace OggTags
