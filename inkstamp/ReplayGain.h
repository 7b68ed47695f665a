// The four replay-gain values of a tags file with the key each is written
// under, in the order the branches add them.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "inkstamp/Tags.h"

inline std::array<std::pair<const char*, const std::string*>, 4> ReplayGainFields(const TTags& tags) {
    return {{
        {"REPLAYGAIN_ALBUM_GAIN", &tags.ReplayGainAlbumGain},
        {"REPLAYGAIN_ALBUM_PEAK", &tags.ReplayGainAlbumPeak},
        {"REPLAYGAIN_TRACK_GAIN", &tags.ReplayGainTrackGain},
        {"REPLAYGAIN_TRACK_PEAK", &tags.ReplayGainTrackPeak},
    }};
}
