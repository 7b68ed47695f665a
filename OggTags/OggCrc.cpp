#include "OggTags/OggCrc.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Eight bytes a step through the tables.
std::uint32_t TableCrc(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
    const auto& t = kCrc.t;
    while (count >= 8) {
        const std::uint32_t high = crc ^ (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                          std::uint32_t{bytes[2]} << 8 | bytes[3]);
        crc = t[7][high >> 24] ^ t[6][high >> 16 & 0xFF] ^ t[5][high >> 8 & 0xFF] ^ t[4][high & 0xFF] ^ t[3][bytes[4]] ^
              t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
        bytes += 8;
        count -= 8;
    }
    while (count-- > 0) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *bytes++];
    return crc;
}

// x^(8 * bytes) modulo the polynomial.
std::uint32_t ZeroBytesFactor(std::uint64_t bytes) {
    static const TZeroPowers powers;
    std::uint32_t factor = 1;
    for (std::size_t k = 0; bytes != 0; ++k, bytes >>= 1)
        if (bytes & 1u) factor = MultiplyModulo(factor, powers.p[k]);
    return factor;
}

#if defined(__x86_64__)

// Carry-less multiplication: 16-byte blocks are read as 128-bit polynomials
// (first bit highest) and folded forward, four lanes of 64 bytes at a time,
// by multiplying their halves with x^n modulo the polynomial. What is left
// (a 128-bit polynomial congruent to everything read) goes through the
// tables, which multiply it by x^32 and reduce it: that is the checksum.
struct TFoldFactors {
    __m128i by64Bytes;
    __m128i by16Bytes;
    TFoldFactors() {
        by64Bytes = _mm_set_epi64x(ZeroBytesFactor(72), ZeroBytesFactor(64));  // x^576, x^512
        by16Bytes = _mm_set_epi64x(ZeroBytesFactor(24), ZeroBytesFactor(16));  // x^192, x^128
    }
};

__attribute__((target("pclmul,ssse3"))) inline __m128i LoadBlock(const std::uint8_t* bytes) {
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), reverse);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i block, __m128i factors) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, factors, 0x00), _mm_clmulepi64_si128(block, factors, 0x11));
}

__attribute__((target("pclmul,ssse3"))) std::uint32_t FoldingCrc(const std::uint8_t* bytes, std::size_t count,
                                                                 std::uint32_t crc) {
    static const TFoldFactors factors;
    __m128i lane[4];
    for (int i = 0; i < 4; ++i) lane[i] = LoadBlock(bytes + 16 * i);
    lane[0] = _mm_xor_si128(lane[0], _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    bytes += 64;
    count -= 64;
    for (; count >= 64; bytes += 64, count -= 64)
        for (int i = 0; i < 4; ++i)
            lane[i] = _mm_xor_si128(Fold(lane[i], factors.by64Bytes), LoadBlock(bytes + 16 * i));
    __m128i left = lane[0];
    for (int i = 1; i < 4; ++i) left = _mm_xor_si128(Fold(left, factors.by16Bytes), lane[i]);
    for (; count >= 16; bytes += 16, count -= 16) left = _mm_xor_si128(Fold(left, factors.by16Bytes), LoadBlock(bytes));
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    alignas(16) std::uint8_t block[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), _mm_shuffle_epi8(left, reverse));
    return TableCrc(bytes, count, TableCrc(block, 16, 0));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return can;
}

#endif

}  // namespace

std::uint32_t OggCrc(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
#if defined(__x86_64__)
    if (count >= 128 && CanFold()) return FoldingCrc(bytes, count, crc);
#endif
    return TableCrc(bytes, count, crc);
}

std::uint32_t OggCrcOfChange(const std::uint8_t* delta, std::size_t count, std::uint64_t zeros) {
    return MultiplyModulo(OggCrc(delta, count), ZeroBytesFactor(zeros));
}

}  // namespace OggTags
