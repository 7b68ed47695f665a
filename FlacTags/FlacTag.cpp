// The tag object's life cycle, its block list and the walk over the metadata
// blocks of a native FLAC file or of the header pages of an Ogg FLAC stream.
#include "FlacTags/FlacTag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "FlacTags/SkipId3v2.h"
#include "OggTags/OggStream.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/ReadUpTo.h"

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
        OggFirstPage = OggTags::TOggPageHeader{};
        OggLastHeaderSequence = 0;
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
    if (got >= 4 && std::memcmp(StreamHeader.data(), "OggS", 4) == 0) return LoadOggFlac(Source, start, ReadTag);
    if (got < 4 || std::memcmp(StreamHeader.data(), "fLaC", 4) != 0) return FlacResultNotRecognised;
    if (got < StreamHeader.size()) throw Platform::EReadError("FLAC stream ends inside its STREAMINFO block");
    // The first block of a FLAC stream is a 34-byte STREAMINFO; anything else
    // would be cut apart by a rewrite that copies these 42 bytes.
    if ((StreamHeader[4] & 0x7F) != FlacBlockStreamInfo || Platform::GetBE24(&StreamHeader[5]) != 34)
        return FlacResultNotRecognised;

    Container = 1;
    MetadataStart = start;
    DecodeStreamInfo(StreamHeader.data() + 8);

    LastBlockReached = (StreamHeader[4] & 0x80) != 0;
    int result = FlacResultNoMetadataBlocks;
    if (!LastBlockReached) {
        result = WalkBlocks(Source, ReadTag, [&](std::int64_t position, std::int64_t count) {
            return count <= Source.Size() - position;
        });
    }
    SetAudioStart(Source.Position());
    return result;
}

void TFlacTag::DecodeStreamInfo(const std::uint8_t* b) {
    SampleRate = static_cast<std::int32_t>(b[10] << 12 | b[11] << 4 | b[12] >> 4);
    Channels = static_cast<std::uint8_t>(((b[12] >> 1) & 7) + 1);
    BitsPerSample = static_cast<std::uint8_t>(((b[12] & 1) << 4 | b[13] >> 4) + 1);
    SampleCount = static_cast<std::int64_t>(b[13] & 0x0F) << 32 | Platform::GetBE32(b + 14);
}

// Records where the audio starts, once the walk has ended at Position.
void TFlacTag::SetAudioStart(std::int64_t Position) {
    // A stream whose total sample count is unknown (0, as encoders that
    // cannot seek back leave it) is still a valid FLAC stream: its metadata
    // end is known once the walk met the last block.
    if (!IsValid() && !(LastBlockReached && Channels > 0 && SampleRate > 0 && BitsPerSample > 0)) return;
    AudioStart = Position;
    const double seconds = Duration();
    if (seconds > 0) {
        // A few samples claimed in front of much audio would overflow the field.
        const double kbits = std::nearbyint((static_cast<double>(FileSize - AudioStart) / 1000 * 8) / seconds);
        Bitrate = kbits >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                     : static_cast<std::int32_t>(kbits);
    }
}

// Ogg FLAC: the first page carries one 51-byte packet (the mapping's header
// with STREAMINFO), each later header page a metadata block as a packet of
// its own. The blocks are walked over the joined bodies of those pages,
// fetched one page at a time as the walk needs them.
int TFlacTag::LoadOggFlac(Platform::TStream& Source, std::int64_t Start, bool ReadTag) {
    constexpr std::int64_t kFirstPageSize = OggTags::kPageHeaderSize + 1 + 51;
    std::uint8_t first[kFirstPageSize] = {};
    Source.SetPosition(Start);
    const std::size_t got = Platform::ReadUpTo(Source, first, sizeof first);
    std::copy(first + kFirstPageSize - 51, first + kFirstPageSize, OggFlacHeader.begin());
    const std::uint8_t* h = OggFlacHeader.data();
    if (h[0] != 0x7F || std::memcmp(h + 1, "FLAC", 4) != 0 || h[5] != 1 || std::memcmp(h + 9, "fLaC", 4) != 0) {
        const int result = h[5] != 1 ? FlacResultNotOggFlac : FlacResultNotRecognised;
        OggFlacHeader.fill(0);
        return result;
    }
    // The first page must be exactly that packet, and its STREAMINFO whole:
    // a save rewrites these 79 bytes and keeps everything behind the header pages.
    if (got != sizeof first || !OggTags::ParsePageHeader(first, got, OggFirstPage) ||
        OggFirstPage.SegmentCount != 1 || OggFirstPage.LacingValues[0] != 51 ||
        (h[13] & 0x7F) != FlacBlockStreamInfo || Platform::GetBE24(h + 14) != 34) {
        OggFlacHeader.fill(0);
        return FlacResultNotRecognised;
    }

    Container = 2;
    MetadataStart = Start;
    DecodeStreamInfo(h + 17);
    LastBlockReached = (h[13] & 0x80) != 0;
    if (LastBlockReached) {
        OggLastHeaderSequence = OggFirstPage.PageSequence;
        SetAudioStart(Start + kFirstPageSize);
        return FlacResultNoMetadataBlocks;
    }

    Source.SetPosition(Start + kFirstPageSize);
    OggTags::TOGGStream pages(&Source);
    Platform::TMemoryStream joined;
    Platform::TMemoryStream page;
    bool last_page_open = false;
    // Appends pages of this stream until count bytes from position are
    // there. A page of another stream, or no whole page, ends the fetching:
    // the walk then meets the end of its source and fails.
    const auto have = [&](std::int64_t position, std::int64_t count) {
        while (joined.Size() - position < count) {
            page.Clear();
            if (!pages.CopyPage(page)) return false;
            OggTags::TOggPageHeader header;
            const auto& bytes = page.Bytes();
            if (!OggTags::ParsePageHeader(bytes.data(), bytes.size(), header) ||
                header.SerialNumber != OggFirstPage.SerialNumber)
                return false;
            const std::int64_t at = joined.Position();
            joined.SetPosition(joined.Size());
            joined.WriteBuffer(bytes.data() + header.HeaderSize(), bytes.size() - header.HeaderSize());
            joined.SetPosition(at);
            OggLastHeaderSequence = header.PageSequence;
            last_page_open = header.EndsOpen();
        }
        return true;
    };
    const int result = WalkBlocks(joined, ReadTag, have);
    // The last block must end its page: the audio starts on a page of its
    // own, and a save that replaces the header pages must not drop any of it.
    if (LastBlockReached && (joined.Position() != joined.Size() || last_page_open)) {
        LastBlockReached = false;
        SampleCount = 0;
        return FlacResultNotRecognised;
    }
    SetAudioStart(Source.Position());
    return result;
}

// Walks the blocks behind STREAMINFO up to the one with the last-block flag.
// Every step advances; a header or body that Have cannot supply raises
// EReadError, so a truncated file never loops.
int TFlacTag::WalkBlocks(Platform::TStream& Source, bool ReadTag, const TBlockBytes& Have) {
    std::int64_t position = Source.Position();
    bool padding_seen = false;
    for (std::int32_t n = 1;; ++n) {
        if (!Have(position, 4)) throw Platform::EReadError("FLAC metadata ends before its last block");
        Source.SetPosition(position);
        std::array<std::uint8_t, 4> header{};
        Source.ReadBuffer(header.data(), header.size());
        position += 4;
        const std::int64_t length = Platform::GetBE24(&header[1]);
        const int type = header[0] & 0x7F;
        // A block of a type past the known ones ends the walk unread.
        if (length > 0 && type >= 7) {
            SampleCount = 0;  // the metadata end stays unknown
            return FlacResultOk;
        }
        if (!Have(position, length)) throw Platform::EReadError("FLAC metadata block runs past the end of the file");
        Source.SetPosition(position);

        if (length == 0) {
            OtherBlocksSize += 4;
        } else if (type == FlacBlockVorbisComment) {
            CommentBlockOffset = position;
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
        position += length;
        Source.SetPosition(position);
        if (header[0] & 0x80) {
            LastBlockReached = true;
            return FlacResultOk;
        }
    }
}

}  // namespace FlacTags
