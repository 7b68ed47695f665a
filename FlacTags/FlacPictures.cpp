// The PICTURE blocks of a FLAC tag model.
#include "FlacTags/FlacFormat.h"
#include "FlacTags/FlacTagModel.h"
#include "OggTags/PictureBlockCodec.h"

namespace FlacTags {

// The returned index is what SetPictureBlock takes. Without a Source the entry is a placeholder
// with an empty body. The length bytes in the header stay 0 here, even when a body is copied.
int TFlacTagModel::AddPictureBlock(Platform::TStream* Source, std::int64_t Count) {
    TMetaData entry;
    entry.Header = {FlacBlockPicture, 0, 0, 0};
    if (Source) entry.Data.CopyFrom(*Source, Count);
    entry.Data.SetPosition(0);
    PictureBlocks.push_back(std::move(entry));
    return static_cast<int>(PictureBlocks.size()) - 1;
}

// On false the entry at Index keeps its old body and header, since both are replaced only after
// the checks and the read.
bool TFlacTagModel::SetPictureBlock(std::int32_t Index, Platform::TStream& PictureData,
                                    const TFlacTagCoverArtInfo& Info) {
    if (Index < 0 || Index >= static_cast<std::int32_t>(PictureBlocks.size())) return false;
    OggTags::TPictureBlock picture;
    picture.PictureType = Info.PictureType;
    picture.MIMEType = Info.MIMEType;
    // Encoded first because the size check below counts bytes, not characters.
    const auto description = TextEncoding->GetBytes(Info.Description);
    picture.Description.assign(description.begin(), description.end());
    picture.Width = Info.Width;
    picture.Height = Info.Height;
    picture.ColorDepth = Info.ColorDepth;
    picture.ColorsUsed = Info.ColorsUsed;
    // A body the 24-bit length field cannot describe is refused whole, before
    // the picture is read, rather than written with a cut length.
    const std::int64_t data_size = PictureData.Size();
    if (OggTags::PictureBlockSize(picture.MIMEType.size(), picture.Description.size(),
                                  static_cast<std::uint64_t>(data_size)) >
        static_cast<std::uint64_t>(FlacMaxBlockLength))
        return false;

    // The picture is taken from its beginning wherever the caller left the stream, which ends up
    // back at 0.
    PictureData.SetPosition(0);
    picture.Data = PictureData.ReadBytes(static_cast<std::size_t>(data_size));
    PictureData.SetPosition(0);
    TMetaData& entry = PictureBlocks[static_cast<std::size_t>(Index)];
    entry.Data = Platform::TMemoryStream(OggTags::BuildPictureBlock(picture));
    entry.Header[0] = FlacBlockPicture;
    const auto length = static_cast<std::uint32_t>(entry.Data.Size());
    // The length is stored big-endian: 70000 is 0x011170 and becomes 01, 11, 70.
    entry.Header[1] = static_cast<std::uint8_t>(length >> 16);
    entry.Header[2] = static_cast<std::uint8_t>(length >> 8);
    entry.Header[3] = static_cast<std::uint8_t>(length);
    return true;
}

}  // namespace FlacTags
