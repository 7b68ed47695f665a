// What the walk over a FLAC file's metadata found: the container, the
// stream's facts from STREAMINFO, where the comment, padding and audio lie,
// the blocks a save keeps, and for Ogg FLAC the first page (the template of
// new header pages) and the number of the last header page.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "FlacTags/FlacFormat.h"
#include "FlacTags/FlacMetaDataBlock.h"
#include "FlacTags/FlacSavePlan.h"
#include "OggTags/OggPage.h"

namespace FlacTags {

// The numbers a save plans from (TFlacLayout) and the rest of what was read.
struct TFlacFileLayout : TFlacLayout {
    TFlacContainer Container = TFlacContainer::None;
    std::int64_t FileSize = 0;
    std::array<std::uint8_t, 42> StreamHeader{};   // "fLaC", STREAMINFO header and body
    std::array<std::uint8_t, 51> OggFlacHeader{};  // the first Ogg packet: mapping header and STREAMINFO
    bool LastBlockReached = false;                 // the walk ended at a block flagged as the last
    bool FrameBehindStreamInfo = false;            // native FLAC whose only block is STREAMINFO: a frame follows it

    // From STREAMINFO; Bitrate once the end of the metadata is known.
    std::uint8_t Channels = 0;
    std::int32_t SampleRate = 0;
    std::uint8_t BitsPerSample = 0;
    std::int64_t SampleCount = 0;
    std::int32_t Bitrate = 0;

    // The blocks with a body other than STREAMINFO, comments, pictures and
    // the first padding block, in file order: what a save keeps.
    std::vector<TMetaData> MetaDataBlocks;

    // Ogg FLAC: the header of the first page and the number of the last page
    // that carries metadata.
    OggTags::TOggPageHeader OggFirstPage;
    std::uint32_t OggLastHeaderSequence = 0;

    // The container's marker is in place and STREAMINFO names channels, a
    // rate, a sample size and a sample count.
    bool IsValid() const;
    // Seconds of audio; 0 for a stream that is not valid.
    double Duration() const;
};

}  // namespace FlacTags
