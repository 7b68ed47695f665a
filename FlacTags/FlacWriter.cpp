// Saving a FLAC tag into a native FLAC file: in place when the new metadata
// fits the space of the old comment and padding blocks, otherwise as a whole
// new file that replaces the old one in one atomic step.
#include <cstring>
#include <memory>

#include "FlacTags/FlacTag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/ReplacementFile.h"

namespace FlacTags {

namespace {

void PutBlockHeader(std::vector<std::uint8_t>& out, std::uint8_t type_and_flag, std::int64_t length) {
    if (length < 0 || length > FlacMaxBlockLength) throw Platform::EWriteError("FLAC metadata block too large");
    out.push_back(type_and_flag);
    Platform::PutBE24(out, static_cast<std::uint32_t>(length));
}

// The open file is still the one whose layout was read: same size, same
// stream header. The stream is left behind the stream header.
bool SameFileAsRead(Platform::TFileStream& file, const TFlacTag& tag) {
    if (file.Size() != tag.FileSize) return false;
    std::array<std::uint8_t, 42> header{};
    file.SetPosition(tag.MetadataStart);
    file.ReadBuffer(header.data(), header.size());
    return header == tag.StreamHeader;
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

int TFlacTag::SaveNativeFlac(const std::string& FileName, const std::vector<std::uint8_t>& Body) {
    if (!Platform::FileExists(FileName) || !Platform::ResetFileAttributes(FileName)) return FlacResultCannotOpen;
    int result = FlacResultFailed;
    try {
        const std::int64_t body_size = static_cast<std::int64_t>(Body.size());
        if (body_size > FlacMaxBlockLength) return FlacResultFailed;
        const std::int64_t new_meta = MetaDataBlocksSize(true);

        // Blocks: every picture, then every kept block but padding, in order.
        std::vector<std::uint8_t> blocks;
        std::int64_t extra_bytes = 0;
        // A picture entry that was never filled is left out: a PICTURE block
        // without a body makes readers reject the whole file.
        for (auto& block : PictureBlocks)
            if (block.Data.Size() > 0) PutBlock(blocks, FlacBlockPicture, block);
        for (auto& block : MetaDataBlocks) {
            if ((block.Header[0] & 0x7F) == FlacBlockPadding) extra_bytes += block.Data.Size() + 4;
            else PutBlock(blocks, block.Header[0], block);
        }

        // In place needs exactly one comment block and a first padding block
        // to take the new metadata; anything else is rewritten.
        const bool has_both = FileCommentBlocks == 1 && PaddingBlockNumber > 0;
        bool fits = has_both && PaddingSize > body_size - CommentBlockSize && OtherBlocksSize == new_meta;
        // The blocks in front of the comments can stay only when they are the
        // file's own: no picture goes in or out (pictures are compared by size
        // alone above).
        const bool unchanged_layout = fits && PaddingBlockNumber == CommentBlockNumber + 1 && !ExtraPadding &&
                                      PictureBlocks.empty() && FilePictureBlocks == 0;
        const bool rebuilt = !unchanged_layout;

        std::int64_t padding = PaddingSizeToWrite;
        std::int64_t write_at = 0;
        if (fits) {
            padding = PaddingSize + CommentBlockSize + OtherBlocksSize + extra_bytes - body_size - new_meta;
            // What is written in place must end exactly where the replaced
            // blocks ended, or the audio behind them would be overwritten.
            write_at = rebuilt ? MetadataStart + 42 : CommentBlockOffset - 4;
            const std::int64_t old_end =
                rebuilt ? AudioStart : CommentBlockOffset + CommentBlockSize + 4 + PaddingSize;
            const std::int64_t new_end =
                write_at + (rebuilt ? static_cast<std::int64_t>(blocks.size()) : 0) + 4 + body_size + 4 + padding;
            if (padding < 0 || padding > FlacMaxBlockLength || new_end != old_end) fits = false;
        }
        if (!fits) padding = PaddingSizeToWrite;
        if (padding < 0 || padding > FlacMaxBlockLength) return FlacResultFailed;

        // The new metadata, from the blocks (when rebuilt) to the padding.
        std::vector<std::uint8_t> meta;
        const bool write_blocks = rebuilt || !fits;
        if (write_blocks) meta = blocks;
        PutBlockHeader(meta, FlacBlockVorbisComment, body_size);
        meta.insert(meta.end(), Body.begin(), Body.end());
        const bool padding_last = PaddingIsLast || write_blocks;
        PutBlockHeader(meta, static_cast<std::uint8_t>(FlacBlockPadding | (padding_last ? 0x80 : 0)), padding);
        if (!fits || padding != PaddingSize || rebuilt) meta.resize(meta.size() + static_cast<std::size_t>(padding), 0);

        if (fits) {
            std::unique_ptr<Platform::TFileStream> file;
            try {
                file = std::make_unique<Platform::TFileStream>(FileName, Platform::FileOpenMode::ReadWrite);
            } catch (const Platform::EFOpenError&) {
                return FlacResultCannotOpen;
            }
            if (!SameFileAsRead(*file, *this)) return FlacResultFailed;
            file->SetPosition(write_at);
            file->WriteBytes(meta);
            file->Flush();
            return FlacResultOk;
        }

        // Rewrite through the temporary file.
        try {
            Platform::TFileStream probe(FileName, Platform::FileOpenMode::Exclusive);
        } catch (const Platform::EFOpenError&) {
            return FlacResultInUse;
        }
        std::unique_ptr<Platform::TFileStream> source;
        try {
            source = std::make_unique<Platform::TFileStream>(FileName, Platform::FileOpenMode::Read);
        } catch (const Platform::EFOpenError&) {
            return FlacResultCannotOpen;
        }
        std::unique_ptr<Platform::TReplacementFile> temp;
        try {
            temp = std::make_unique<Platform::TReplacementFile>(FileName, FileName + "~");
        } catch (const Platform::EFCreateError&) {
            return FlacResultCannotCreateTemp;
        }
        Platform::TFileStream& out = temp->Stream();
        if (!SameFileAsRead(*source, *this)) return FlacResultFailed;
        source->SetPosition(0);
        out.CopyFrom(*source, MetadataStart);
        std::array<std::uint8_t, 42> header = StreamHeader;
        header[4] &= 0x7F;
        out.WriteBuffer(header.data(), header.size());
        out.WriteBytes(meta);
        source->SetPosition(AudioStart);
        out.CopyRestFrom(*source);
        source.reset();
        temp->Commit();
        result = FlacResultOk;
    } catch (const std::exception&) {
        // The temporary file, if any, is removed on the way out; the original
        // is untouched by a failed rewrite.
        return FlacResultFailed;
    }
    return result;
}

}  // namespace FlacTags
