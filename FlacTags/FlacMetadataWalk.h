// The walk over the metadata blocks of a native FLAC file or of the header
// pages of an Ogg FLAC stream: it returns the file's layout and hands the
// comments and pictures it meets to a tag model.
#pragma once

#include "FlacTags/FlacFileLayout.h"
#include "FlacTags/FlacFormat.h"
#include "FlacTags/FlacTagModel.h"
#include "Platform/Stream.h"

namespace FlacTags {

struct TFlacMetadataRead {
    int Result = FlacResultNotRecognised;  // a result code of LoadFromFile
    TFlacFileLayout Layout;
};

// Reads from the start of Source (behind a leading ID3v2 tag). The comment
// block's vendor string goes into Model always, its fields and the PICTURE
// blocks only with ReadTag. A block that runs past the end of Source raises
// EReadError; every step advances, so a truncated file never loops.
TFlacMetadataRead ReadFlacMetadata(Platform::TStream& Source, TFlacTagModel& Model, bool ReadTag);

}  // namespace FlacTags
