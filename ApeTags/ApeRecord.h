// The 32-byte header and footer records of an APEv2 tag, and the preamble
// "APETAGEX" that starts both.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Stream.h"

namespace ApeTags {

inline constexpr std::int64_t kRecordSize = 32;
inline constexpr std::size_t kPreambleSize = 8;
// The record fields that follow the preamble.
inline constexpr std::size_t kRecordFieldsSize = 24;

inline constexpr std::uint32_t kFlagHasHeader = 0x80000000u;
inline constexpr std::uint32_t kFlagHasNoFooter = 0x40000000u;
inline constexpr std::uint32_t kFlagIsHeader = 0x20000000u;
inline constexpr std::uint32_t kFlagReadOnly = 0x00000001u;
// Footer flags a reader accepts: "has header", "read only", and "has no
// footer", which some taggers set in the footer of a tag that has one (the
// footer is there, so the bit cannot be true; mutagen and TagLib pass over
// it too).
inline constexpr std::uint32_t kFooterFlagsAllowed = kFlagHasHeader | kFlagHasNoFooter | kFlagReadOnly;

inline constexpr std::uint32_t kVersion1 = 1000;
inline constexpr std::uint32_t kVersion2 = 2000;

struct TAPEv2Record {
    std::uint32_t Version = 0;
    std::uint32_t TagSize = 0;  // items plus footer, header not counted
    std::uint32_t ItemCount = 0;
    std::uint32_t Flags = 0;
    std::uint64_t Reserved = 0;
};

// The fields from the 24 bytes after the preamble.
TAPEv2Record ParseRecordFields(const std::uint8_t* fields);
// The whole 32-byte record, preamble first.
std::vector<std::uint8_t> BuildRecord(const TAPEv2Record& record);

// Reads 8 bytes at the stream's position (the position advances) and tells
// whether they are "APETAGEX"; a short or failed read answers false.
bool HasAPEv2Preamble(Platform::TStream& stream);

}  // namespace ApeTags
