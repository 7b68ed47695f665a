// The cover of an Ogg Opus or Vorbis stream: the METADATA_BLOCK_PICTURE
// fields of its comment header, as the Ogg library reads it, each the Base64
// text of a PICTURE block body.
#include <exception>

#include "CoverReaders.h"
#include "OggTags/OggCommentHeader.h"
#include "OggTags/OpusTag.h"
#include "Platform/Base64.h"
#include "Platform/TextEncoding.h"

namespace Lumafetch {

void FindOggCover(Platform::TStream& file, TCoverChoice& choice) {
    OggTags::TOggCommentHeader header;
    // A stream without a header the library reads, or whose read fails,
    // has no cover here.
    try {
        OggTags::ReadOggCommentHeader(file, header);
    } catch (const std::exception&) {
        return;
    }
    for (const auto& field : header.Comments.Fields) {
        if (choice.Settled()) return;
        if (!Platform::SameTextAscii(field.Name, OggTags::kPictureFieldName)) continue;
        if (const auto body = Platform::Base64Decode(field.Value)) choice.OfferPictureBlock(*body);
    }
}

}  // namespace Lumafetch
