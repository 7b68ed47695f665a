/*
 * Converts the 32-byte records between bytes and TAPEv2Record. Numbers are little-endian, and
 * parsing and building use the same field order, so a change in one needs the same change in the
 * other. The preamble is checked apart, and parsing starts behind it.
 */
#include "ApeTags/ApeRecord.h"

#include <cstring>

#include "Platform/Exceptions.h"
#include "Platform/Endian.h"
#include "Platform/ReadUpTo.h"

namespace ApeTags {

namespace {
// Eight characters without a terminating NUL, so it must be compared by length.
constexpr char kPreamble[kPreambleSize] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
}

// The caller must supply 24 readable bytes; the last field covers offsets 16 to 23.
TAPEv2Record ParseRecordFields(const std::uint8_t* fields) {
    TAPEv2Record record;
    record.Version = Platform::GetLE32(fields);
    record.TagSize = Platform::GetLE32(fields + 4);
    record.ItemCount = Platform::GetLE32(fields + 8);
    record.Flags = Platform::GetLE32(fields + 12);
    record.Reserved = Platform::GetLE64(fields + 16);
    return record;
}

std::vector<std::uint8_t> BuildRecord(const TAPEv2Record& record) {
    std::vector<std::uint8_t> out(kPreamble, kPreamble + kPreambleSize);
    Platform::PutLE32(out, record.Version);
    Platform::PutLE32(out, record.TagSize);
    Platform::PutLE32(out, record.ItemCount);
    Platform::PutLE32(out, record.Flags);
    Platform::PutLE64(out, record.Reserved);
    return out;
}

bool HasAPEv2Preamble(Platform::TStream& stream) {
    // Fewer bytes than the preamble hold none; a failed read passes.
    std::uint8_t bytes[kPreambleSize];
    return Platform::ReadUpTo(stream, bytes, kPreambleSize) == kPreambleSize &&
           std::memcmp(bytes, kPreamble, kPreambleSize) == 0;
}

}  // namespace ApeTags
