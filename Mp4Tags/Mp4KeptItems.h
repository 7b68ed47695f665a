// The items of a file's old list that describe its audio rather than the
// tag, kept by a save that replaces the list: freeform items of mean
// "com.apple.iTunes" named
//   iTunSMPB         the encoder delay and padding (gapless playback: without
//                    it the priming samples come back at the start),
//   iTunNORM         the Sound Check volume adjustment measured on the audio,
//   Encoding Params  the settings the audio was encoded with.
// Each is kept byte for byte, in front of the new items, unless the new tag
// has a freeform item of the same mean and name.
#pragma once

#include <cstdint>
#include <vector>

#include "Mp4Tags/Mp4Layout.h"
#include "Mp4Tags/Mp4Tag.h"
#include "Platform/Stream.h"

namespace Mp4Tags {

// The kept items of the list ilst, one after the other as they stand in the
// file. An item that is broken or larger than any such item can be is not
// kept; a list whose walk breaks keeps what came before.
std::vector<std::uint8_t> KeptItems(Platform::TStream& file, const TAtomSpan& ilst, const TMP4Tag& tag);

}  // namespace Mp4Tags
