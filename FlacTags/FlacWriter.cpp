// Saving a FLAC tag into a native FLAC file: in place when the new metadata
// fits the space of the old comment and padding blocks, otherwise as a whole
// new file that replaces the old one in one atomic step.
#include <exception>

#include "FlacTags/FlacTag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/SaveRoute.h"
#include "FlacTags/FlacSavePlan.h"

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
    for (auto& block : MetaDataBlocks)
        if (IncludePadding || (block.Header[0] & 0x7F) != FlacBlockPadding) size += block.Data.Size() + 4;
    for (auto& block : PictureBlocks)
        if (block.Data.Size() > 0) size += block.Data.Size() + 4;
    return size;
}

int TFlacTag::SaveToFile(const std::string& FileName) {
    if (LoadFromFile(FileName, false) != FlacResultOk) return FlacResultFailed;
    // Without a known end of the metadata there is no safe place to take the
    // audio from.
    if (AudioStart <= 0) return FlacResultFailed;
    bool fields_written = false;
    const std::vector<std::uint8_t> body = BuildCommentBody(fields_written);
    int result = FlacResultFailed;
    if (Container == 1) result = SaveNativeFlac(FileName, body);
    HasComments = result == FlacResultOk && fields_written;
    return result;
}

TFlacLayout TFlacTag::Layout() const {
    return TFlacLayout{MetadataStart,      AudioStart,         FileCommentBlocks, CommentBlockNumber,
                       CommentBlockOffset, CommentBlockSize,   PaddingBlockNumber, PaddingSize,
                       PaddingIsLast,      ExtraPadding,       FilePictureBlocks, OtherBlocksSize};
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
        for (auto& block : PictureBlocks)
            if (block.Data.Size() > 0) PutBlock(blocks, FlacBlockPicture, block);
        for (auto& block : MetaDataBlocks) {
            if ((block.Header[0] & 0x7F) == FlacBlockPadding) metadata.KeptPaddingBytes += block.Data.Size() + 4;
            else PutBlock(blocks, block.Header[0], block);
        }
        metadata.CommentBodySize = static_cast<std::int64_t>(Body.size());
        metadata.BlocksSize = static_cast<std::int64_t>(blocks.size());
        metadata.TagMetadataSize = MetaDataBlocksSize(true);
        metadata.HasPictures = !PictureBlocks.empty();
        metadata.FreshPadding = PaddingSizeToWrite;
        const TFlacSavePlan plan = PlanFlacSave(Layout(), metadata);
        if (plan.How == TFlacSavePlan::Route::Refuse) return FlacResultFailed;

        // The new metadata, from the blocks (when they are written) to the padding.
        std::vector<std::uint8_t> meta;
        if (plan.WriteBlocks) meta = std::move(blocks);
        PutBlockHeader(meta, FlacBlockVorbisComment, metadata.CommentBodySize);
        meta.insert(meta.end(), Body.begin(), Body.end());
        PutBlockHeader(meta, static_cast<std::uint8_t>(FlacBlockPadding | (plan.PaddingLast ? 0x80 : 0)), plan.Padding);
        if (plan.WritePaddingBytes) meta.resize(meta.size() + static_cast<std::size_t>(plan.Padding), 0);

        // The file must still be the one whose layout was read.
        const Platform::TFileSnapshot as_read{FileSize, MetadataStart, {StreamHeader.begin(), StreamHeader.end()}};
        const bool in_place = plan.How == TFlacSavePlan::Route::InPlace;
        try {
            if (in_place) {
                Platform::WriteInPlace(FileName, as_read, plan.WriteAt, meta);
            } else {
                std::array<std::uint8_t, 42> header = StreamHeader;
                header[4] &= 0x7F;  // STREAMINFO is no longer the last block
                const Platform::TPiece pieces[] = {
                    Platform::TPiece::Old(0, MetadataStart), Platform::TPiece::New(header),
                    Platform::TPiece::New(meta), Platform::TPiece::Old(AudioStart)};
                Platform::RewriteFile(FileName, as_read, pieces);
            }
        } catch (...) {
            return RouteFailureCode(std::current_exception(), in_place);
        }
        return FlacResultOk;
    } catch (const std::exception&) {
        return FlacResultFailed;
    }
}

}  // namespace FlacTags
