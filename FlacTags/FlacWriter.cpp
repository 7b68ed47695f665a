// Saving a FLAC tag into a native FLAC file: in place when the new metadata
// fits the space of the old comment and padding blocks, otherwise as a whole
// new file that replaces the old one in one atomic step. Ogg FLAC the same
// way, with the metadata blocks as packets in pages of their own.
#include <algorithm>
#include <exception>

#include "FlacTags/FlacTag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/SaveRoute.h"
#include "Platform/SharedBlocks.h"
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

int TFlacTag::SaveToFile(const std::string& FileName) {
    if (LoadFromFile(FileName, false) != FlacResultOk) return FlacResultFailed;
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

namespace {

// The result code of a route that threw: the one place where the platform's
// failures become this library's codes.
int RouteFailureCode(std::exception_ptr failure, bool in_place) {
    try {
        std::rethrow_exception(failure);
    } catch (const Platform::EFileInUse&) {
        return in_place ? FlacResultCannotOpen : FlacResultInUse;
    } catch (const Platform::EFOpenError&) {
        return FlacResultCannotOpen;
    } catch (const Platform::EFCreateError&) {
        return FlacResultCannotCreateTemp;
    } catch (...) {
        return FlacResultFailed;
    }
}

}  // namespace

int TFlacTag::SaveNativeFlac(const std::string& FileName, const std::vector<std::uint8_t>& Body) {
    if (!Platform::FileExists(FileName) || !Platform::ResetFileAttributes(FileName)) return FlacResultCannotOpen;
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

        // The new metadata, from the blocks (when they are written) to the padding.
        std::vector<std::uint8_t> meta;
        if (plan.WriteBlocks) meta = std::move(blocks);
        PutBlockHeader(meta, FlacBlockVorbisComment, metadata.CommentBodySize);
        meta.insert(meta.end(), Body.begin(), Body.end());
        const std::size_t padding_at = meta.size();
        auto put_padding = [&](std::int64_t padding) {
            meta.resize(padding_at);
            PutBlockHeader(meta, static_cast<std::uint8_t>(FlacBlockPadding | (plan.PaddingLast ? 0x80 : 0)), padding);
            if (plan.WritePaddingBytes) meta.resize(meta.size() + static_cast<std::size_t>(padding), 0);
        };
        put_padding(plan.Padding);

        // The file must still be the one whose layout was read.
        const Platform::TFileSnapshot as_read{
            Layout.FileSize, Layout.MetadataStart, {Layout.StreamHeader.begin(), Layout.StreamHeader.end()}};
        const bool in_place = plan.How == TFlacSavePlan::Route::InPlace;
        try {
            if (in_place) {
                Platform::WriteInPlace(FileName, as_read, plan.WriteAt, meta);
            } else {
                std::array<std::uint8_t, 42> header = Layout.StreamHeader;
                header[4] &= 0x7F;  // STREAMINFO is no longer the last block
                // Where the kernel shares blocks, the padding grows by less
                // than a block so that the audio moves by whole blocks and is
                // shared instead of copied.
                Platform::RewriteFile(FileName, as_read, [&](std::int64_t shared_block) {
                    const std::int64_t shift = Layout.MetadataStart +
                                               static_cast<std::int64_t>(header.size() + meta.size()) -
                                               Layout.AudioStart;
                    const std::int64_t extra = Platform::PaddingToShareBlocks(shift, shared_block);
                    if (extra > 0 && plan.WritePaddingBytes && plan.Padding + extra <= FlacMaxBlockLength)
                        put_padding(plan.Padding + extra);
                    return std::vector<Platform::TPiece>{
                        Platform::TPiece::Old(0, Layout.MetadataStart), Platform::TPiece::New(header),
                        Platform::TPiece::New(meta), Platform::TPiece::Old(Layout.AudioStart)};
                });
            }
        } catch (...) {
            return RouteFailureCode(std::current_exception(), in_place);
        }
        return FlacResultOk;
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
    if (!Platform::FileExists(FileName) || !Platform::ResetFileAttributes(FileName)) return FlacResultCannotOpen;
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
        Platform::TFileSnapshot as_read{Layout.FileSize, Layout.MetadataStart, {}};
        {
            Platform::TFileStream file(FileName, Platform::FileOpenMode::Read);
            file.SetPosition(Layout.MetadataStart);
            as_read.Bytes =
                file.ReadBytes(static_cast<std::size_t>(std::min(Layout.AudioStart - Layout.MetadataStart, kCompared)));
        }
        const OggTags::TRenumbering renumbering{Layout.OggFirstPage.SerialNumber, plan.Shift};
        try {
            if (plan.InPlace) {
                // The plan goes in place only when no audio page moves.
                Platform::WriteInPlace(FileName, as_read, Layout.MetadataStart, head);
            } else {
                Platform::RewriteFileWith(
                    FileName, as_read, [&](Platform::TFileStream& old_file, Platform::TFileStream& new_file) {
                        new_file.CopyFrom(old_file, Layout.MetadataStart);
                        new_file.WriteBuffer(head.data(), head.size());
                        OggTags::CopyRenumbered(old_file, Layout.AudioStart, new_file, renumbering);
                    });
            }
        } catch (...) {
            return RouteFailureCode(std::current_exception(), plan.InPlace);
        }
        return FlacResultOk;
    } catch (const Platform::EFOpenError&) {
        return FlacResultCannotOpen;
    } catch (const std::exception&) {
        return FlacResultFailed;
    }
}

}  // namespace FlacTags
