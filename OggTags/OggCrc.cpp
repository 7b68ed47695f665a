#include "OggTags/OggCrc.h"

#include <array>

namespace OggTags {

namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7;

// kTables[0] is the byte-at-a-time table; kTables[k][i] is the checksum of
// byte i followed by k zero bytes, so eight bytes are folded in one step.
struct TCrcTables {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    constexpr TCrcTables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
            t[0][i] = r;
        }
        for (std::size_t k = 1; k < 8; ++k)
            for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
};

constexpr TCrcTables kCrc;

// a * b modulo the polynomial, both as polynomials over GF(2) whose bit 31
// is the coefficient of x^31.
std::uint32_t MultiplyModulo(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (int bit = 31; bit >= 0; --bit) {
        product = (product & 0x80000000u) ? (product << 1) ^ kPolynomial : product << 1;
        if (b >> bit & 1u) product ^= a;
    }
    return product;
}

// x^(8 * 2^k) modulo the polynomial, for k = 0..63.
struct TZeroPowers {
    std::array<std::uint32_t, 64> p{};
    TZeroPowers() {
        p[0] = 0x100;  // x^8
        for (std::size_t k = 1; k < p.size(); ++k) p[k] = MultiplyModulo(p[k - 1], p[k - 1]);
    }
};

}  // namespace

std::uint32_t OggCrc(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
    const auto& t = kCrc.t;
    while (count >= 8) {
        const std::uint32_t high = crc ^ (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                          std::uint32_t{bytes[2]} << 8 | bytes[3]);
        crc = t[7][high >> 24] ^ t[6][high >> 16 & 0xFF] ^ t[5][high >> 8 & 0xFF] ^ t[4][high & 0xFF] ^
              t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
        bytes += 8;
        count -= 8;
    }
    while (count-- > 0) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *bytes++];
    return crc;
}

std::uint32_t OggCrcOfChange(const std::uint8_t* delta, std::size_t count, std::uint64_t zeros) {
    static const TZeroPowers powers;
    std::uint32_t crc = OggCrc(delta, count);
    for (std::size_t k = 0; zeros != 0; ++k, zeros >>= 1)
        if (zeros & 1u) crc = MultiplyModulo(crc, powers.p[k]);
    return crc;
}

}  // namespace OggTags
