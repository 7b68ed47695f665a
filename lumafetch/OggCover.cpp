// The cover of an Ogg Opus or Vorbis stream: the METADATA_BLOCK_PICTURE
// fields of its comment header, as the Ogg library reads it, each the Base64
// text of a PICTURE block body.
#include "CoverReaders.h"
#include "OggTags/OpusTag.h"
#include "Platform/Base64.h"
#include "Platform/TextEncoding.h"

namespace Lumafetch {

void FindOggCover(Platform::TStream& file, TCoverChoice& choice) {
    OggTags::TOpusTag tag;
    if (tag.LoadFromStream(file) != OggTags::OggResultOk) return;
    for (int i = 0; i < tag.FrameCount() && !choice.Settled(); ++i) {
        if (!Platform::SameTextAscii(tag.FrameName(i), OggTags::kPictureFieldName)) continue;
        if (const auto body = Platform::Base64Decode(tag.FrameValue(i))) choice.OfferPictureBlock(*body);
    }
}

}  // namespace Lumafetch
