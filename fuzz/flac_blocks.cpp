// Fuzz target for the FLAC metadata block walk and the Vorbis comment parser:
// the bytes as a whole file (whose PICTURE blocks, when they parse, are built
// again into the same bytes), and the same bytes as a comment block body
// whose parsed comments must survive being written and parsed again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FlacTags/FlacTag.h"
#include "OggTags/PictureBlockCodec.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    {
        FlacTags::TFlacTag tag;
        Platform::TMemoryStream file(bytes);
        try {
            tag.LoadFromStream(file, true);
            // A recorded end of the metadata lies inside the file, behind STREAMINFO.
            if (tag.Layout.AudioStart != 0 &&
                (tag.Layout.AudioStart < tag.Layout.MetadataStart + 42 || tag.Layout.AudioStart > tag.Layout.FileSize))
                __builtin_trap();
        } catch (const Platform::Exception&) {
        }
        for (const auto& block : tag.Model.PictureBlocks) {
            const auto& body = block.Data.Bytes();
            try {
                const auto built = OggTags::BuildPictureBlock(OggTags::ParsePictureBlock(body.data(), body.size()));
                if (built.size() > body.size() || !std::equal(built.begin(), built.end(), body.begin()))
                    __builtin_trap();
            } catch (const Platform::EReadError&) {
            }
        }
    }
    FlacTags::TFlacTag tag;
    Platform::TMemoryStream body(bytes);
    try {
        tag.Model.ReadVorbisComments(body, true);
    } catch (const Platform::Exception&) {
        return 0;
    }
    bool written = false;
    Platform::TMemoryStream rebuilt(tag.Model.BuildCommentBody(written));
    FlacTags::TFlacTag again;
    again.Model.ReadVorbisComments(rebuilt, true);  // must not throw
    if (rebuilt.Position() != rebuilt.Size() || again.Model.Vendor != tag.Model.Vendor) __builtin_trap();
    std::size_t with_value = 0;
    for (auto& comment : tag.Model.Comments)
        if (!comment->GetAsText().empty()) ++with_value;
    if (again.Model.Comments.size() != with_value) __builtin_trap();
    return 0;
}
