// The tag object's life cycle, its block list and the walk over the metadata
// blocks of a native FLAC file.
#include "FlacTags/FlacTag.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "FlacTags/SkipId3v2.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/ReadUpTo.h"
#include "Platform/WalkCursor.h"

namespace FlacTags {

std::int32_t DefaultPaddingSize = 4092;

TFlacTag::TFlacTag() {
    TextEncoding = &Platform::TEncoding::UTF8();
    ResetData(true, true);
    PaddingSizeToWrite = DefaultPaddingSize;
}

TFlacTag::~TFlacTag() { ResetData(true, true); }

void TFlacTag::ResetData(bool ClearFileInfo, bool ClearTag) {
    if (ClearFileInfo) {
        OggFlacHeader.fill(0);
        PaddingSize = 0;
        PaddingIsLast = false;
        ExtraPadding = false;
        Channels = 0;
        SampleRate = 0;
        BitsPerSample = 0;
        FileSize = 0;
        SampleCount = 0;
        CommentBlockNumber = 0;
        PaddingBlockNumber = 0;
        CommentBlockOffset = 0;
        AudioStart = 0;
        OtherBlocksSize = 0;
        FilePictureBlocks = 0;
        FileCommentBlocks = 0;
        MetadataStart = 0;
        LastBlockReached = false;
        Container = 0;
        MetaDataBlocks.clear();
    }
    if (ClearTag) {
        Vendor.clear();
        CommentBlockSize = 0;
        HasComments = false;
        DeleteAllComments();
        PictureBlocks.clear();
    }
}

int TFlacTag::AddMetaDataBlock(const std::array<std::uint8_t, 4>& Header, std::int32_t BlockType, std::int64_t Count,
                               Platform::TStream* Source) {
    TMetaData entry;
    entry.Header = Header;
    entry.BlockType = BlockType;
    if (Source) entry.Data.CopyFrom(*Source, Count);
    entry.Data.SetPosition(0);
    MetaDataBlocks.push_back(std::move(entry));
    return static_cast<int>(MetaDataBlocks.size()) - 1;
}

bool TFlacTag::IsValid() const {
    bool marker = false;
    if (Container == 1) marker = std::memcmp(StreamHeader.data(), "fLaC", 4) == 0;
    else if (Container == 2) marker = std::memcmp(OggFlacHeader.data() + 9, "fLaC", 4) == 0;
    return marker && Channels > 0 && SampleRate > 0 && BitsPerSample > 0 && SampleCount > 0;
}

double TFlacTag::Duration() const {
    if (!IsValid() || SampleRate <= 0) return 0;
    return static_cast<double>(SampleCount) / SampleRate;
}

int TFlacTag::LoadFromFile(const std::string& FileName, bool ReadTag) {
    ResetData(true, false);
    std::unique_ptr<Platform::TFileStream> file;
    try {
        file = std::make_unique<Platform::TFileStream>(FileName, Platform::FileOpenMode::Read);
    } catch (const Platform::EFOpenError&) {
        return FlacResultCannotOpen;
    }
    return LoadFromStream(*file, ReadTag);
}

int TFlacTag::LoadFromStream(Platform::TStream& Source, bool ReadTag) {
    ResetData(true, false);
    FileSize = Source.Size();
    const std::int64_t start = SkipID3v2(Source);
    Source.SetPosition(start);

    StreamHeader.fill(0);
    const std::size_t got = Platform::ReadUpTo(Source, StreamHeader.data(), StreamHeader.size());
    if (got < 4 || std::memcmp(StreamHeader.data(), "fLaC", 4) != 0) {
        // Ogg FLAC is not read by this library: an Ogg stream, like anything
        // else without the marker, is not recognised.
        return FlacResultNotRecognised;
    }
    if (got < StreamHeader.size()) throw Platform::EReadError("FLAC stream ends inside its STREAMINFO block");
    // The first block of a FLAC stream is a 34-byte STREAMINFO; anything else
    // would be cut apart by a rewrite that copies these 42 bytes.
    if ((StreamHeader[4] & 0x7F) != FlacBlockStreamInfo || Platform::GetBE24(&StreamHeader[5]) != 34)
        return FlacResultNotRecognised;

    Container = 1;
    MetadataStart = start;
    const std::uint8_t* b = StreamHeader.data() + 8;
    SampleRate = static_cast<std::int32_t>(b[10] << 12 | b[11] << 4 | b[12] >> 4);
    Channels = static_cast<std::uint8_t>(((b[12] >> 1) & 7) + 1);
    BitsPerSample = static_cast<std::uint8_t>(((b[12] & 1) << 4 | b[13] >> 4) + 1);
    SampleCount = static_cast<std::int64_t>(b[13] & 0x0F) << 32 | Platform::GetBE32(b + 14);

    LastBlockReached = (StreamHeader[4] & 0x80) != 0;
    const int result = LastBlockReached ? FlacResultNoMetadataBlocks : WalkNativeBlocks(Source, ReadTag);

    // A stream whose total sample count is unknown (0, as encoders that
    // cannot seek back leave it) is still a valid FLAC stream: its metadata
    // end is known once the walk met the last block.
    if (IsValid() || (LastBlockReached && Channels > 0 && SampleRate > 0 && BitsPerSample > 0)) {
        AudioStart = Source.Position();
        const double seconds = Duration();
        if (seconds > 0) {
            // A few samples claimed in front of much audio would overflow the field.
            const double kbits = std::nearbyint((static_cast<double>(FileSize - AudioStart) / 1000 * 8) / seconds);
            Bitrate = kbits >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                         : static_cast<std::int32_t>(kbits);
        }
    }
    return result;
}

// Walks the blocks behind STREAMINFO up to the one with the last-block flag.
// Every step advances; a header or body that does not fit in what is left of
// the stream raises EReadError, so a truncated file never loops.
int TFlacTag::WalkNativeBlocks(Platform::TStream& Source, bool ReadTag) {
    Platform::TWalkCursor cursor(Source.Position(), Source.Size());
    bool padding_seen = false;
    for (std::int32_t n = 1;; ++n) {
        Source.SetPosition(cursor.Position());
        if (!cursor.Fits(4)) throw Platform::EReadError("FLAC metadata ends before its last block");
        std::array<std::uint8_t, 4> header{};
        Source.ReadBuffer(header.data(), header.size());
        cursor.Advance(4);
        const std::int64_t length = Platform::GetBE24(&header[1]);
        const int type = header[0] & 0x7F;
        // A block of a type past the known ones ends the walk unread.
        if (length > 0 && type >= 7) {
            SampleCount = 0;  // the metadata end stays unknown
            return FlacResultOk;
        }
        if (!cursor.Fits(static_cast<std::uint64_t>(length)))
            throw Platform::EReadError("FLAC metadata block runs past the end of the file");

        if (length == 0) {
            OtherBlocksSize += 4;
        } else if (type == FlacBlockVorbisComment) {
            CommentBlockOffset = cursor.Position();
            CommentBlockSize = static_cast<std::int32_t>(length);
            CommentBlockNumber = n;
            ++FileCommentBlocks;
            // The comments are parsed within the block's own length; the walk
            // goes on behind the block whatever the fields claim.
            Platform::TMemoryStream body(Source.ReadBytes(static_cast<std::size_t>(length)));
            ReadVorbisComments(body, ReadTag);
        } else if (type == FlacBlockPadding && !padding_seen) {
            padding_seen = true;
            PaddingSize = static_cast<std::int32_t>(length);
            PaddingIsLast = (header[0] & 0x80) != 0;
            PaddingBlockNumber = n;
        } else {
            if (type == FlacBlockPadding) ExtraPadding = true;
            if (type == FlacBlockPicture) {
                ++FilePictureBlocks;
                if (ReadTag) AddPictureBlock(&Source, length);
            } else {
                AddMetaDataBlock(header, type, length, &Source);
            }
            OtherBlocksSize += length + 4;
        }
        if (length > 0) cursor.Advance(length);
        if (header[0] & 0x80) {
            LastBlockReached = true;
            Source.SetPosition(cursor.Position());
            return FlacResultOk;
        }
    }
}

}  // namespace FlacTags
