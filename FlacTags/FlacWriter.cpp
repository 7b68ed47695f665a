// Saving a FLAC tag into a native FLAC file: in place when the new metadata
// fits the space of the old comment and padding blocks, otherwise as a whole
// new file that replaces the old one in one atomic step. Ogg FLAC the same
// way, with the metadata blocks as packets in pages of their own.
#include <algorithm>
#include <exception>
#include <memory>

#include "FlacTags/FlacTag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/SaveRoute.h"
#include "FlacTags/FlacSavePlan.h"
#include "FlacTags/OggFlacSavePlan.h"
#include "OggTags/OggPageWalk.h"
#include "OggTags/OggStream.h"
#include "Platform/MemoryStream.h"

namespace FlacTags {

namespace {

void PutBlockHeader(std::vector<std::uint8_t>& out, std::uint8_t type_and_flag, std::int64_t length) {
    if (length < 0 || length > FlacMaxBlockLength) throw Platform::EWriteError("FLAC metadata block too large");
    out.push_back(type_and_flag);
    Platform::PutBE24(out, static_cast<std::uint32_t>(length));
}

void PutBlock(std::vector<std::uint8_t>& out, std::uint8_t type, const TMetaData& block) {
    const auto& body = block.Data.Bytes();
    PutBlockHeader(out, type & 0x7F, static_cast<std::int64_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::int64_t TFlacTag::MetaDataBlocksSize(bool IncludePadding) {
    std::int64_t size = 0;
    for (auto& block : Layout.MetaDataBlocks)
        if (IncludePadding || (block.Header[0] & 0x7F) != FlacBlockPadding) size += block.Data.Size() + 4;
    for (auto& block : Model.PictureBlocks)
        if (block.Data.Size() > 0) size += block.Data.Size() + 4;
    return size;
}

namespace {

// How this library reports the failures of the save route and of its own
// read before it. A file held elsewhere when it must be rewritten is in use
// (9); the in-place write that cannot open it reports 4.
constexpr Platform::TSaveFailureCodes kRouteFailureCodes{
    .CannotOpen = FlacResultCannotOpen,
    .InUse = FlacResultInUse,
    .InUseInPlace = FlacResultCannotOpen,
    .CannotCreateTemporary = FlacResultCannotCreateTemp,
    .Changed = FlacResultFailed,
    .WriteFailed = FlacResultFailed,
};

// LoadFromFile(FileName, false) for a save: the file is opened as the walk
// opens it, and an open that fails reports its cause through the table.
int LoadForSave(TFlacTag& tag, const std::string& file_name) {
    tag.ResetData(true, false);
    std::unique_ptr<Platform::TFileStream> file;
    try {
        file = std::make_unique<Platform::TFileStream>(file_name, Platform::FileOpenMode::Read);
    } catch (const Platform::EFOpenError& error) {
        return kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
    }
    return tag.LoadFromStream(*file, false);
}

// The new metadata of a native FLAC file: the blocks (when they are
// written) and the comment block, then a padding block whose size the plan
// gives and, where the plan writes them, its zero bytes.
struct TNativeMetadata {
    std::vector<std::uint8_t> Blocks;
    TFlacSavePlan Plan;
};

Platform::TSavePlan NativeSavePlan(const TFlacFileLayout& layout, const TNativeMetadata& meta, std::int64_t extra) {
    const TFlacSavePlan& plan = meta.Plan;
    Platform::TSavePlan save;
    // The file must still be the one whose layout was read.
    save.Expected = Platform::TFileSnapshot(layout.FileSize, layout.MetadataStart,
                                            {layout.StreamHeader.begin(), layout.StreamHeader.end()});
    const std::int64_t padding = plan.Padding + extra;
    std::vector<std::uint8_t> padding_header;
    PutBlockHeader(padding_header, static_cast<std::uint8_t>(FlacBlockPadding | (plan.PaddingLast ? 0x80 : 0)),
                   padding);
    const std::int64_t zeros = plan.WritePaddingBytes ? padding : 0;
    if (plan.How == TFlacSavePlan::Route::InPlace) {
        // The PADDING header first, then the blocks, then its zero bytes.
        // The header lands in the old metadata: in its padding when the
        // blocks grew, so that the old chain of blocks stays whole until the
        // blocks are written, and from then on the new chain is whole. (The
        // journal completes the save after a crash at any point.)
        const std::int64_t padding_at = plan.WriteAt + static_cast<std::int64_t>(meta.Blocks.size());
        const std::span<const std::uint8_t> header = save.Own(padding_header);
        save.Patches = {{padding_at, header, 0}, {plan.WriteAt, meta.Blocks, 0}};
        if (zeros > 0) save.Patches.push_back({padding_at + static_cast<std::int64_t>(header.size()), {}, zeros});
        return save;
    }
    std::vector<std::uint8_t> header(layout.StreamHeader.begin(), layout.StreamHeader.end());
    header[4] &= 0x7F;  // STREAMINFO is no longer the last block
    const auto new_bytes =
        static_cast<std::int64_t>(header.size() + meta.Blocks.size() + padding_header.size()) + zeros;
    save.How = Platform::TSavePlan::Shape::Pieces;
    save.Pieces = {Platform::TPiece::Old(0, layout.MetadataStart),
                   Platform::TPiece::New(save.Own(std::move(header))),
                   Platform::TPiece::New(meta.Blocks),
                   Platform::TPiece::New(save.Own(std::move(padding_header))),
                   Platform::TPiece::Zeros(zeros),
                   Platform::TPiece::Old(layout.AudioStart)};
    // The padding block grows (where its bytes are written) as far as a
    // block's length field holds.
    save.Room = {layout.MetadataStart + new_bytes - layout.AudioStart, -1,
                 plan.WritePaddingBytes ? FlacMaxBlockLength - padding : 0};
    return save;
}

}  // namespace

int TFlacTag::SaveToFile(const std::string& FileName) {
    // A file that cannot be opened for the walk keeps its cause (cannot open,
    // in use); any other failed load ends the save with 65535. A native
    // stream whose only block is STREAMINFO, with its first frame behind it,
    // is tagged too: the save adds the blocks behind STREAMINFO.
    const int loaded = LoadForSave(*this, FileName);
    if (loaded == FlacResultCannotOpen || loaded == FlacResultInUse) return loaded;
    if (loaded != FlacResultOk && !(loaded == FlacResultNoMetadataBlocks && Layout.FrameBehindStreamInfo))
        return FlacResultFailed;
    // Without a known end of the metadata there is no safe place to take the
    // audio from.
    if (Layout.AudioStart <= 0) return FlacResultFailed;
    bool fields_written = false;
    const std::vector<std::uint8_t> body = Model.BuildCommentBody(fields_written);
    int result = FlacResultFailed;
    if (Layout.Container == TFlacContainer::NativeFlac) result = SaveNativeFlac(FileName, body);
    else if (Layout.Container == TFlacContainer::OggFlac) result = SaveOggFlac(FileName, body);
    Model.HasComments = result == FlacResultOk && fields_written;
    return result;
}

int TFlacTag::SaveNativeFlac(const std::string& FileName, const std::vector<std::uint8_t>& Body) {
    if (!Platform::FileExists(FileName)) return FlacResultCannotOpen;
    // A read-only file is made writable for the save, and read-only again
    // when the save does not succeed.
    Platform::TAttributesResetForSave reset(FileName);
    if (!reset.Done()) return FlacResultCannotOpen;
    try {
        // Blocks: every picture, then every kept block but padding, in order.
        // A picture entry that was never filled is left out: a PICTURE block
        // without a body makes readers reject the whole file.
        std::vector<std::uint8_t> blocks;
        TFlacNewMetadata metadata;
        for (auto& block : Model.PictureBlocks)
            if (block.Data.Size() > 0) PutBlock(blocks, FlacBlockPicture, block);
        for (auto& block : Layout.MetaDataBlocks) {
            if ((block.Header[0] & 0x7F) == FlacBlockPadding) metadata.KeptPaddingBytes += block.Data.Size() + 4;
            else PutBlock(blocks, block.Header[0], block);
        }
        metadata.CommentBodySize = static_cast<std::int64_t>(Body.size());
        metadata.BlocksSize = static_cast<std::int64_t>(blocks.size());
        metadata.TagMetadataSize = MetaDataBlocksSize(true);
        metadata.HasPictures = !Model.PictureBlocks.empty();
        metadata.FreshPadding = PaddingSizeToWrite;
        const TFlacSavePlan plan = PlanFlacSave(Layout, metadata);
        if (plan.How == TFlacSavePlan::Route::Refuse) return FlacResultFailed;

        // The new metadata up to the padding block, which the plan adds.
        TNativeMetadata meta{{}, plan};
        if (plan.WriteBlocks) meta.Blocks = std::move(blocks);
        PutBlockHeader(meta.Blocks, FlacBlockVorbisComment, metadata.CommentBodySize);
        meta.Blocks.insert(meta.Blocks.end(), Body.begin(), Body.end());
        const int result = kRouteFailureCodes.Code(
            Platform::CarryOutSave(FileName, [&](std::int64_t extra) { return NativeSavePlan(Layout, meta, extra); }));
        if (result == FlacResultOk) reset.Keep();
        return result;
    } catch (const std::exception&) {
        return FlacResultFailed;
    }
}

namespace {

// Appends one metadata block as a packet in pages of its own; returns the
// pages written.
std::int64_t PutPacket(OggTags::TOGGStream& writer, std::uint8_t type_and_flag, const std::vector<std::uint8_t>& body,
                       Platform::TMemoryStream& pages) {
    std::vector<std::uint8_t> packet;
    PutBlockHeader(packet, type_and_flag, static_cast<std::int64_t>(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    Platform::TMemoryStream source(std::move(packet));
    const int written = writer.WritePacket(source, pages);
    if (written <= 0) throw Platform::EWriteError("Ogg FLAC header packet not written");
    return written;
}

}  // namespace

int TFlacTag::SaveOggFlac(const std::string& FileName, const std::vector<std::uint8_t>& Body) {
    if (!Platform::FileExists(FileName)) return FlacResultCannotOpen;
    // A read-only file is made writable for the save, and read-only again
    // when the save does not succeed.
    Platform::TAttributesResetForSave reset(FileName);
    if (!reset.Done()) return FlacResultCannotOpen;
    constexpr std::int64_t kFirstPageSize = OggTags::kPageHeaderSize + 1 + 51;
    try {
        // The header packets: comments first (the mapping wants them right
        // behind STREAMINFO), then the pictures that hold one, then every
        // kept block but padding. Each starts a page of its own.
        OggTags::TOGGStream writer(nullptr);
        writer.Header = Layout.OggFirstPage;
        Platform::TMemoryStream pages;
        std::int64_t page_count = PutPacket(writer, FlacBlockVorbisComment, Body, pages);
        std::int64_t packets = 1;
        for (auto& block : Model.PictureBlocks) {
            if (block.Data.Size() == 0) continue;
            page_count += PutPacket(writer, FlacBlockPicture, block.Data.Bytes(), pages);
            ++packets;
        }
        for (auto& block : Layout.MetaDataBlocks) {
            if ((block.Header[0] & 0x7F) == FlacBlockPadding) continue;
            page_count += PutPacket(writer, block.Header[0] & 0x7F, block.Data.Bytes(), pages);
            ++packets;
        }

        const TOggFlacLayout layout{Layout.AudioStart - Layout.MetadataStart - kFirstPageSize,
                                    Layout.OggFirstPage.PageSequence, Layout.OggLastHeaderSequence};
        const TOggFlacSavePlan plan = PlanOggFlacSave(layout, {pages.Size(), page_count, PaddingSizeToWrite});
        if (plan.Refused) return FlacResultFailed;
        page_count += PutPacket(writer, FlacBlockPadding | 0x80,
                                std::vector<std::uint8_t>(static_cast<std::size_t>(plan.Padding), 0), pages);
        ++packets;
        if (pages.Size() != plan.PagesSize || page_count != plan.PageCount || packets > 0xFFFF) return FlacResultFailed;

        // The pages come numbered from 1; they follow the first page.
        pages.SetPosition(0);
        OggTags::TOGGStream numbering(&pages);
        if (!numbering.RenumberPages(pages, -1, static_cast<std::int64_t>(Layout.OggFirstPage.PageSequence) + 1))
            return FlacResultFailed;

        // The first page with the count of header packets and STREAMINFO no
        // longer the last block.
        std::vector<std::uint8_t> head;
        Layout.OggFirstPage.AppendTo(head);
        std::array<std::uint8_t, 51> packet = Layout.OggFlacHeader;
        packet[7] = static_cast<std::uint8_t>(packets >> 8);
        packet[8] = static_cast<std::uint8_t>(packets);
        packet[13] &= 0x7F;
        head.insert(head.end(), packet.begin(), packet.end());
        OggTags::SetPageChecksum(head.data(), head.size());
        const auto& new_pages = pages.Bytes();
        head.insert(head.end(), new_pages.begin(), new_pages.end());

        // The file must still be the one whose header pages were read.
        constexpr std::int64_t kCompared = 64 * 1024;
        Platform::TFileSnapshot as_read;
        {
            Platform::TFileStream file(FileName, Platform::FileOpenMode::Read);
            file.SetPosition(Layout.MetadataStart);
            as_read = Platform::TFileSnapshot(Layout.FileSize, Layout.MetadataStart,
                                              file.ReadBytes(static_cast<std::size_t>(
                                                  std::min(Layout.AudioStart - Layout.MetadataStart, kCompared))));
        }
        const OggTags::TRenumbering renumbering{Layout.OggFirstPage.SerialNumber, plan.Shift};
        const int result = kRouteFailureCodes.Code(Platform::CarryOutSave(FileName, [&](std::int64_t) {
            Platform::TSavePlan save;
            save.Expected = as_read;
            if (plan.InPlace) {
                // The plan goes in place only when no audio page moves.
                save.Patches = {{Layout.MetadataStart, head, 0}};
                return save;
            }
            save.How = Platform::TSavePlan::Shape::Pieces;
            save.Pieces = {Platform::TPiece::Old(0, Layout.MetadataStart), Platform::TPiece::New(head),
                           Platform::TPiece::Transformed(Layout.AudioStart, Platform::TPiece::kToEnd,
                                                         [renumbering](Platform::TStream& old_file, std::int64_t from,
                                                                       std::int64_t, Platform::TStream& new_file) {
                                                             OggTags::CopyRenumbered(old_file, from, new_file,
                                                                                     renumbering);
                                                         })};
            return save;
        }));
        if (result == FlacResultOk) reset.Keep();
        return result;
    } catch (const Platform::EFOpenError& error) {
        return kRouteFailureCodes.Code(Platform::SaveFailureOf(error));
    } catch (const std::exception&) {
        return FlacResultFailed;
    }
}

}  // namespace FlacTags
