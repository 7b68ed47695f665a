#include "FlacTags/FlacMetadataWalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "FlacTags/SkipId3v2.h"
#include "OggTags/OggStream.h"
#include "OggTags/VorbisCommentCodec.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "Platform/ReadUpTo.h"

namespace FlacTags {

namespace {

constexpr std::int64_t kOggFirstPageSize = OggTags::kPageHeaderSize + 1 + 51;

// Whether a frame's sync code (14 one bits but the last, then a reserved
// zero bit) stands at the stream's position; the position moves past it.
bool FrameBeginsHere(Platform::TStream& stream) {
    std::uint8_t sync[2] = {};
    return Platform::ReadUpTo(stream, sync, 2) == 2 && sync[0] == 0xFF && (sync[1] & 0xFE) == 0xF8;
}

class TMetadataWalk {
public:
    TMetadataWalk(Platform::TStream& source, TFlacTagModel& model, bool read_tag)
        : Source(source), Model(model), ReadTag(read_tag) {}

    int Read();
    TFlacFileLayout Layout;

private:
    // Whether count bytes from position can be read from the walk's source,
    // after fetching more of them where the source is built up as it goes.
    using TBlockBytes = std::function<bool(std::int64_t position, std::int64_t count)>;
    int WalkBlocks(Platform::TStream& blocks, const TBlockBytes& have);
    std::int64_t ReadBlock(Platform::TStream& blocks, const std::array<std::uint8_t, 4>& header, std::int32_t number,
                           std::int64_t position, bool& padding_seen);
    std::int64_t ReadComments(Platform::TStream& blocks, std::int64_t position, std::int64_t length, bool last);
    void DecodeStreamInfo(const std::uint8_t* body);
    int ReadOggFlac(std::int64_t start);
    void SetAudioStart(std::int64_t position);

    Platform::TStream& Source;
    TFlacTagModel& Model;
    const bool ReadTag;
};

int TMetadataWalk::Read() {
    Layout.FileSize = Source.Size();
    const std::int64_t start = SkipID3v2(Source);
    Source.SetPosition(start);

    auto& stream_header = Layout.StreamHeader;
    const std::size_t got = Platform::ReadUpTo(Source, stream_header.data(), stream_header.size());
    if (got >= 4 && std::memcmp(stream_header.data(), "OggS", 4) == 0) return ReadOggFlac(start);
    if (got < 4 || std::memcmp(stream_header.data(), "fLaC", 4) != 0) return FlacResultNotRecognised;
    if (got < stream_header.size()) throw Platform::EReadError("FLAC stream ends inside its STREAMINFO block");
    // The first block of a FLAC stream is a 34-byte STREAMINFO; anything else
    // would be cut apart by a rewrite that copies these 42 bytes.
    if ((stream_header[4] & 0x7F) != FlacBlockStreamInfo || Platform::GetBE24(&stream_header[5]) != 34)
        return FlacResultNotRecognised;

    Layout.Container = TFlacContainer::NativeFlac;
    Layout.MetadataStart = start;
    DecodeStreamInfo(stream_header.data() + 8);

    Layout.LastBlockReached = (stream_header[4] & 0x80) != 0;
    int result = FlacResultNoMetadataBlocks;
    if (!Layout.LastBlockReached) {
        result = WalkBlocks(
            Source, [&](std::int64_t position, std::int64_t count) { return count <= Source.Size() - position; });
    } else {
        // A save puts new blocks behind STREAMINFO only where a frame begins
        // there: a flag set on a file that has more blocks must not make
        // them audio.
        Layout.FrameBehindStreamInfo = FrameBeginsHere(Source);
        Source.SetPosition(start + static_cast<std::int64_t>(stream_header.size()));
    }
    SetAudioStart(Source.Position());
    return result;
}

void TMetadataWalk::DecodeStreamInfo(const std::uint8_t* b) {
    Layout.SampleRate = static_cast<std::int32_t>(b[10] << 12 | b[11] << 4 | b[12] >> 4);
    Layout.Channels = static_cast<std::uint8_t>(((b[12] >> 1) & 7) + 1);
    Layout.BitsPerSample = static_cast<std::uint8_t>(((b[12] & 1) << 4 | b[13] >> 4) + 1);
    Layout.SampleCount = static_cast<std::int64_t>(b[13] & 0x0F) << 32 | Platform::GetBE32(b + 14);
}

// Records where the audio starts, once the walk has ended at position.
void TMetadataWalk::SetAudioStart(std::int64_t position) {
    // A stream whose total sample count is unknown (0, as encoders that
    // cannot seek back leave it) is still a valid FLAC stream: its metadata
    // end is known once the walk met the last block.
    if (!Layout.IsValid() &&
        !(Layout.LastBlockReached && Layout.Channels > 0 && Layout.SampleRate > 0 && Layout.BitsPerSample > 0))
        return;
    Layout.AudioStart = position;
    const double seconds = Layout.Duration();
    if (seconds > 0) {
        // A few samples claimed in front of much audio would overflow the field.
        const double kbits =
            std::nearbyint((static_cast<double>(Layout.FileSize - Layout.AudioStart) / 1000 * 8) / seconds);
        Layout.Bitrate = kbits >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                           : static_cast<std::int32_t>(kbits);
    }
}

// Ogg FLAC: the first page carries one 51-byte packet (the mapping's header
// with STREAMINFO), each later header page a metadata block as a packet of
// its own. The blocks are walked over the joined bodies of those pages,
// fetched one page at a time as the walk needs them.
int TMetadataWalk::ReadOggFlac(std::int64_t start) {
    std::uint8_t first[kOggFirstPageSize] = {};
    Source.SetPosition(start);
    const std::size_t got = Platform::ReadUpTo(Source, first, sizeof first);
    auto& ogg_header = Layout.OggFlacHeader;
    std::copy(first + kOggFirstPageSize - 51, first + kOggFirstPageSize, ogg_header.begin());
    const std::uint8_t* h = ogg_header.data();
    if (h[0] != 0x7F || std::memcmp(h + 1, "FLAC", 4) != 0 || h[5] != 1 || std::memcmp(h + 9, "fLaC", 4) != 0) {
        const int result = h[5] != 1 ? FlacResultNotOggFlac : FlacResultNotRecognised;
        ogg_header.fill(0);
        return result;
    }
    // The first page must be exactly that packet, and its STREAMINFO whole:
    // a save rewrites these 79 bytes and keeps everything behind the header pages.
    auto& first_page = Layout.OggFirstPage;
    if (got != sizeof first || !OggTags::ParsePageHeader(first, got, first_page) || first_page.SegmentCount != 1 ||
        first_page.LacingValues[0] != 51 || (h[13] & 0x7F) != FlacBlockStreamInfo || Platform::GetBE24(h + 14) != 34) {
        ogg_header.fill(0);
        return FlacResultNotRecognised;
    }

    Layout.Container = TFlacContainer::OggFlac;
    Layout.MetadataStart = start;
    DecodeStreamInfo(h + 17);
    Layout.LastBlockReached = (h[13] & 0x80) != 0;
    if (Layout.LastBlockReached) {
        Layout.OggLastHeaderSequence = first_page.PageSequence;
        SetAudioStart(start + kOggFirstPageSize);
        return FlacResultNoMetadataBlocks;
    }

    Source.SetPosition(start + kOggFirstPageSize);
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
                header.SerialNumber != first_page.SerialNumber)
                return false;
            const std::int64_t at = joined.Position();
            joined.SetPosition(joined.Size());
            joined.WriteBuffer(bytes.data() + header.HeaderSize(), bytes.size() - header.HeaderSize());
            joined.SetPosition(at);
            Layout.OggLastHeaderSequence = header.PageSequence;
            last_page_open = header.EndsOpen();
        }
        return true;
    };
    const int result = WalkBlocks(joined, have);
    // The last block must end its page: the audio starts on a page of its
    // own, and a save that replaces the header pages must not drop any of it.
    if (Layout.LastBlockReached && (joined.Position() != joined.Size() || last_page_open)) {
        Layout.LastBlockReached = false;
        Layout.SampleCount = 0;
        return FlacResultNotRecognised;
    }
    SetAudioStart(Source.Position());
    return result;
}

// Walks the blocks behind STREAMINFO up to the one with the last-block flag.
// Every step advances; a header or body that have cannot supply raises
// EReadError, so a truncated file never loops.
int TMetadataWalk::WalkBlocks(Platform::TStream& blocks, const TBlockBytes& have) {
    std::int64_t position = blocks.Position();
    bool padding_seen = false;
    for (std::int32_t n = 1;; ++n) {
        if (!have(position, 4)) throw Platform::EReadError("FLAC metadata ends before its last block");
        blocks.SetPosition(position);
        std::array<std::uint8_t, 4> header{};
        blocks.ReadBuffer(header.data(), header.size());
        position += 4;
        const std::int64_t length = Platform::GetBE24(&header[1]);
        const int type = header[0] & 0x7F;
        // A block of a type past the known ones ends the walk unread.
        if (length > 0 && type >= 7) {
            Layout.SampleCount = 0;  // the metadata end stays unknown
            return FlacResultOk;
        }
        if (!have(position, length)) throw Platform::EReadError("FLAC metadata block runs past the end of the file");
        blocks.SetPosition(position);
        position += ReadBlock(blocks, header, n, position, padding_seen);
        blocks.SetPosition(position);
        if (header[0] & 0x80) {
            Layout.LastBlockReached = true;
            return FlacResultOk;
        }
    }
}

// The comments of a block whose body starts at position; returns the bytes
// the block takes. They are parsed within the block's own length, and the
// walk goes on behind it whatever the fields claim. A native file whose list
// does not end within that length is still played: behind a block that is
// not the last, the next block begins at the length, and the comments are
// left unread; behind the last block, the first frame begins either where
// the list ends when it is read on past the length (some taggers wrote a
// length short of the list) or at the length. A save replaces the block.
std::int64_t TMetadataWalk::ReadComments(Platform::TStream& blocks, std::int64_t position, std::int64_t length,
                                         bool last) {
    // The end of the list in the count bytes from position; -1 where it
    // does not end there.
    const auto list_end = [&](std::int64_t count) -> std::int64_t {
        blocks.SetPosition(position);
        const auto bytes = blocks.ReadBytes(static_cast<std::size_t>(count));
        try {
            return static_cast<std::int64_t>(OggTags::ParseVorbisComments(bytes.data(), bytes.size()).End);
        } catch (const Platform::EReadError&) {
            return -1;
        }
    };
    const auto frame_at = [&](std::int64_t end) {
        blocks.SetPosition(position + end);
        return FrameBeginsHere(blocks);
    };
    // The comments of the count bytes from position, into the model (which
    // a list that does not end there leaves as it was).
    const auto read = [&](std::int64_t count) {
        blocks.SetPosition(position);
        Platform::TMemoryStream body(blocks.ReadBytes(static_cast<std::size_t>(count)));
        Model.ReadVorbisComments(body, ReadTag);
        return count;
    };
    // A list that does not end where it should is a shape of the block; a
    // read of the file that fails is not, and passes on.
    try {
        return read(length);
    } catch (const Platform::EReadFailed&) {
        throw;  // the system failed the read: not a list that runs on
    } catch (const Platform::EReadError&) {
        if (Layout.Container != TFlacContainer::NativeFlac) throw;
    }
    if (!last) return length;
    const std::int64_t limit = std::min(blocks.Size() - position, FlacMaxBlockLength);
    std::int64_t end = -1;
    for (std::int64_t window = length; end < 0 && window < limit;) {
        window = std::min(std::max<std::int64_t>(window * 2, 4096), limit);
        end = list_end(window);
    }
    if (end >= 0 && frame_at(end)) return read(end);
    if (frame_at(length)) return length;
    throw Platform::EReadError("FLAC comment block ends inside its fields");
}

// Takes in one block whose body starts at position (where blocks stands);
// returns the bytes it takes behind its header.
std::int64_t TMetadataWalk::ReadBlock(Platform::TStream& blocks, const std::array<std::uint8_t, 4>& header,
                                      std::int32_t number, std::int64_t position, bool& padding_seen) {
    const std::int64_t length = Platform::GetBE24(&header[1]);
    std::int64_t taken = length;
    const int type = header[0] & 0x7F;
    // An empty block of a kind the tag owns is dropped by a save; an empty
    // block of any other kind (an empty SEEKTABLE, as encoders leave one)
    // is kept like the others.
    const bool owned = type == FlacBlockPadding || type == FlacBlockVorbisComment || type == FlacBlockPicture;
    if (length == 0 && owned) {
        Layout.OtherBlocksSize += 4;
    } else if (type == FlacBlockVorbisComment) {
        taken = ReadComments(blocks, position, length, (header[0] & 0x80) != 0);
        Layout.CommentBlockOffset = position;
        Layout.CommentBlockSize = static_cast<std::int32_t>(taken);
        Layout.CommentBlockNumber = number;
        ++Layout.FileCommentBlocks;
    } else if (type == FlacBlockPadding && !padding_seen) {
        padding_seen = true;
        Layout.PaddingSize = static_cast<std::int32_t>(length);
        Layout.PaddingIsLast = (header[0] & 0x80) != 0;
        Layout.PaddingBlockNumber = number;
    } else {
        if (type == FlacBlockPadding) Layout.ExtraPadding = true;
        if (type == FlacBlockPicture) {
            ++Layout.FilePictureBlocks;
            if (ReadTag) Model.AddPictureBlock(&blocks, length);
        } else {
            TMetaData entry;
            entry.Header = header;
            entry.BlockType = type;
            entry.Data.CopyFrom(blocks, length);
            entry.Data.SetPosition(0);
            Layout.MetaDataBlocks.push_back(std::move(entry));
        }
        Layout.OtherBlocksSize += length + 4;
    }
    return taken;
}

}  // namespace

TFlacMetadataRead ReadFlacMetadata(Platform::TStream& Source, TFlacTagModel& Model, bool ReadTag) {
    TMetadataWalk walk(Source, Model, ReadTag);
    const int result = walk.Read();
    return {result, std::move(walk.Layout)};
}

}  // namespace FlacTags
