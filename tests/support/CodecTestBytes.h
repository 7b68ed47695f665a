// Small byte lists for the codec tests, written piece by piece:
// Bytes().Le32(2).Text("me") is 02 00 00 00 6D 65.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/Bytes.h"

namespace codectest {

// Each appending method changes this object and returns a reference to it, so a chain of calls
// builds one list in the order written.
struct Bytes {
    std::vector<std::uint8_t> v;

    Bytes& Le32(std::uint32_t n) {
        // Lowest byte first: 0x01020304 is appended as 04 03 02 01, while Be32 appends 01 02 03
        // 04.
        for (int shift = 0; shift <= 24; shift += 8) v.push_back(static_cast<std::uint8_t>(n >> shift));
        return *this;
    }
    Bytes& Be32(std::uint32_t n) {
        for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<std::uint8_t>(n >> shift));
        return *this;
    }
    Bytes& Text(std::string_view text) {
        v.insert(v.end(), text.begin(), text.end());
        return *this;
    }
    Bytes& Raw(std::initializer_list<std::uint8_t> bytes) {
        v.insert(v.end(), bytes);
        return *this;
    }
    Bytes& Add(const std::vector<std::uint8_t>& bytes) {
        v.insert(v.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Lets a finished chain be passed directly where a plain vector is expected; the result is a
    // copy.
    operator std::vector<std::uint8_t>() const { return v; }
};

using test::Hex;

}  // namespace codectest
