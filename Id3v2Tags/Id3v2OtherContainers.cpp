#include "Id3v2Tags/Id3v2OtherContainers.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Id3v2 {

namespace {

bool Has(const std::uint8_t* bytes, std::size_t count, std::size_t at, std::string_view magic) {
    return count >= at + magic.size() && std::memcmp(bytes + at, magic.data(), magic.size()) == 0;
}

// The types an MP4 or QuickTime file's first atom has (its size before them).
constexpr std::string_view kFirstAtomTypes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide"};

// Magic at offset 0: Ogg, native FLAC, DSF, the EBML header of Matroska and
// WebM, and the ASF header object's GUID.
constexpr std::string_view kMagic[] = {
    "OggS",
    "fLaC",
    "DSD ",
    {"\x1A\x45\xDF\xA3", 4},
    {"\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16},
};

}  // namespace

bool StartsOtherContainer(const std::uint8_t* bytes, std::size_t count) {
    const auto at = [&](std::size_t offset) {
        return [=](std::string_view magic) { return Has(bytes, count, offset, magic); };
    };
    return std::any_of(std::begin(kMagic), std::end(kMagic), at(0)) ||
           std::any_of(std::begin(kFirstAtomTypes), std::end(kFirstAtomTypes), at(4));
}

}  // namespace Id3v2
