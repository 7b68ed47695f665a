// The cover of a native or Ogg FLAC stream: its PICTURE blocks, as the FLAC
// library's metadata walk reads them (a leading ID3v2 tag is stepped over).
// This file is the only place lumafetch uses that library: its read of the
// metadata, then the picture blocks.
#include "CoverReaders.h"
#include "FlacTags/FlacMetadataWalk.h"

namespace Lumafetch {

void FindFlacCover(Platform::TStream& file, TCoverChoice& choice) {
    // The walk raises EReadError for a block that runs past the end of the file.
    FlacTags::TFlacTagModel model;
    const int result = FlacTags::ReadFlacMetadata(file, model, true).Result;
    if (result != FlacTags::FlacResultOk && result != FlacTags::FlacResultNoMetadataBlocks) return;
    for (const FlacTags::TMetaData& block : model.PictureBlocks) {
        if (choice.Settled()) return;
        choice.OfferPictureBlock(block.Data.Bytes());
    }
}

}  // namespace Lumafetch
