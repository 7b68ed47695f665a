// Reading and writing fixed-size integers in a given byte order, independent
// of the machine's own order.
#pragma once

#include <cstdint>
#include <vector>

namespace Platform {

// The Get functions check no bounds: the caller must have as many bytes at p as the name's width
// asks for.
inline std::uint16_t GetBE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t GetBE24(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}
// Widening to unsigned before the shift matters: p[0] alone would be promoted to a signed int, and
// 0x80 << 24 reaches its sign bit.
inline std::uint32_t GetBE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
// The first half is widened before it moves up, as shifting a 32-bit value by 32 is undefined.
inline std::uint64_t GetBE64(const std::uint8_t* p) { return std::uint64_t{GetBE32(p)} << 32 | GetBE32(p + 4); }
inline std::uint16_t GetLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }
inline std::uint32_t GetLE32(const std::uint8_t* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}
inline std::uint64_t GetLE64(const std::uint8_t* p) { return std::uint64_t{GetLE32(p + 4)} << 32 | GetLE32(p); }

inline void PutBE16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
// Writes the low 24 bits, highest byte first: 0x012345 goes out as 01 23 45. Higher bits are
// dropped, so v must not exceed 0xFFFFFF.
inline void PutBE24(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 16; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// The shift has to be a signed type: the loop ends when it falls from 0 to -8.
inline void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void PutBE64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    PutBE32(out, static_cast<std::uint32_t>(v >> 32));
    PutBE32(out, static_cast<std::uint32_t>(v));
}
inline void PutLE16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift <= 24; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// The low half goes first and PutLE32 orders the bytes within each half, which matches how GetLE64
// reads them.
inline void PutLE64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    PutLE32(out, static_cast<std::uint32_t>(v));
    PutLE32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace Platform
