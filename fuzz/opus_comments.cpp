// Fuzz target for reading an Opus or Vorbis comment header from the first
// pages of a stream (beside other streams): any input is read or refused
// without a crash, and a header that is read builds a packet that parses
// back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OggTags/OpusTag.h"
#include "OggTags/VorbisCommentCodec.h"
#include "Platform/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Platform::TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    OggTags::TOpusTag tag;
    const int result = tag.LoadFromStream(stream);
    if (stream.Position() != 0) std::abort();
    if (result != OggTags::OggResultOk) {
        if (tag.FrameCount() != 0 || tag.StreamKind != OggTags::TOggStreamKind::Unknown) std::abort();
        return 0;
    }
    if (tag.FirstPageEnd <= tag.HeaderStart || tag.CommentStart < tag.FirstPageEnd ||
        tag.CommentEnd <= tag.CommentStart || tag.CommentEnd > static_cast<std::int64_t>(size))
        std::abort();
    // Pages of other streams noted among the comment pages lie between them, in order.
    std::int64_t behind = tag.CommentStart;
    for (const auto& other : tag.OtherPages) {
        if (other.Offset <= behind || other.Size <= 0 || other.Offset + other.Size >= tag.CommentEnd) std::abort();
        behind = other.Offset + other.Size;
    }

    const std::vector<std::uint8_t> packet = tag.BuildCommentPacket();
    if (static_cast<std::int64_t>(packet.size()) != tag.CalculateTagSize()) std::abort();
    const std::size_t magic = tag.StreamKind == OggTags::TOggStreamKind::Opus ? 8 : 7;
    const auto parse = OggTags::ParseVorbisComments(packet.data() + magic, packet.size() - magic);
    if (static_cast<int>(parse.Comments.Fields.size()) != tag.FrameCount()) std::abort();
    for (int i = 0; i < tag.FrameCount(); ++i)
        if (parse.Comments.Fields[static_cast<std::size_t>(i)].Value != tag.FrameValue(i)) std::abort();
    return 0;
}
