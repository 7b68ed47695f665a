// PICTURE blocks of a FLAC tag.
#include "FlacTags/FlacTag.h"
#include "Platform/Endian.h"

namespace FlacTags {

int TFlacTag::AddPictureBlock(Platform::TStream* Source, std::int64_t Count) {
    TMetaData entry;
    entry.Header = {FlacBlockPicture, 0, 0, 0};
    if (Source) entry.Data.CopyFrom(*Source, Count);
    entry.Data.SetPosition(0);
    PictureBlocks.push_back(std::move(entry));
    return static_cast<int>(PictureBlocks.size()) - 1;
}

bool TFlacTag::SetPictureBlock(std::int32_t Index, Platform::TStream& PictureData, const TFlacTagCoverArtInfo& Info) {
    if (Index < 0 || Index >= static_cast<std::int32_t>(PictureBlocks.size())) return false;
    const std::vector<std::uint8_t> mime(Info.MIMEType.begin(), Info.MIMEType.end());
    const auto description = TextEncoding->GetBytes(Info.Description);
    const std::int64_t data_size = PictureData.Size();
    // A body the 24-bit length field cannot describe is refused whole rather
    // than written with a cut length.
    const std::int64_t body_size =
        32 + static_cast<std::int64_t>(mime.size()) + static_cast<std::int64_t>(description.size()) + data_size;
    if (body_size > FlacMaxBlockLength) return false;

    std::vector<std::uint8_t> head;
    Platform::PutBE32(head, Info.PictureType);
    Platform::PutBE32(head, static_cast<std::uint32_t>(mime.size()));
    head.insert(head.end(), mime.begin(), mime.end());
    Platform::PutBE32(head, static_cast<std::uint32_t>(description.size()));
    head.insert(head.end(), description.begin(), description.end());
    Platform::PutBE32(head, Info.Width);
    Platform::PutBE32(head, Info.Height);
    Platform::PutBE32(head, Info.ColorDepth);
    Platform::PutBE32(head, Info.ColorsUsed);
    Platform::PutBE32(head, static_cast<std::uint32_t>(data_size));

    TMetaData& entry = PictureBlocks[static_cast<std::size_t>(Index)];
    entry.Data.Clear();
    entry.Data.WriteBytes(head);
    PictureData.SetPosition(0);
    entry.Data.CopyFrom(PictureData, data_size);
    PictureData.SetPosition(0);
    entry.Data.SetPosition(0);
    entry.Header[0] = FlacBlockPicture;
    const auto length = static_cast<std::uint32_t>(entry.Data.Size());
    entry.Header[1] = static_cast<std::uint8_t>(length >> 16);
    entry.Header[2] = static_cast<std::uint8_t>(length >> 8);
    entry.Header[3] = static_cast<std::uint8_t>(length);
    return true;
}

}  // namespace FlacTags
