// The code each tag kind reports (on the line before exit code 4) when
// another process holds the audio file, one sample file of each kind.
#pragma once

#include "ApeTags/ApeTag.h"
#include "FlacTags/FlacFormat.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Mp4Tags/Mp4Tag.h"
#include "OggTags/OpusTag.h"
#include "WmaTags/WmaTag.h"

namespace test {

struct TInUseCase {
    const char* type;
    const char* sample;
    int code;
};

inline constexpr TInUseCase kInUseCases[] = {
    // APEv2 has no "in use" code: its branch loads the old tag first, which cannot open the file.
    {"apev2", "sample.mp3", ApeTags::apeCannotOpen}, {"id3v2", "sample.mp3", Id3v2::ResultInUse},
    {"id3v2", "sample.wav", Id3v2::ResultInUse},     {"mp4", "sample.m4a", Mp4Tags::Mp4ResultInUse},
    {"ogg", "sample.opus", OggTags::OggResultInUse}, {"ogg", "sample.ogg", OggTags::OggResultInUse},
    {"wma", "sample.wma", WmaTags::WmaResultInUse},  {"flac", "sample.flac", FlacTags::FlacResultInUse},
};

}  // namespace test
