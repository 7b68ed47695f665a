/*
 * Decides whether the stream facts that were read describe a usable FLAC stream, and derives its
 * playing time from them.
 */
#include "FlacTags/FlacFileLayout.h"

#include <cstring>

namespace FlacTags {

bool TFlacFileLayout::IsValid() const {
    bool marker = false;
    if (Container == TFlacContainer::NativeFlac) marker = std::memcmp(StreamHeader.data(), "fLaC", 4) == 0;
    else if (Container == TFlacContainer::OggFlac) marker = std::memcmp(OggFlacHeader.data() + 9, "fLaC", 4) == 0;
    // A sample count of 0, meaning unknown, fails here too, so Duration gives 0 for it.
    return marker && Channels > 0 && SampleRate > 0 && BitsPerSample > 0 && SampleCount > 0;
}

double TFlacFileLayout::Duration() const {
    if (!IsValid() || SampleRate <= 0) return 0;
    return static_cast<double>(SampleCount) / SampleRate;
}

}  // namespace FlacTags
