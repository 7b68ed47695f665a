// Base64 (RFC 4648, standard alphabet with padding).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

std::string Base64Encode(const std::uint8_t* bytes, std::size_t count);
inline std::string Base64Encode(const std::vector<std::uint8_t>& bytes) {
    return Base64Encode(bytes.data(), bytes.size());
}

// Decodes Base64 text. Line breaks and blanks between groups are skipped.
// Any other character outside the alphabet, or padding that is not at the
// end, makes the text invalid: the result is empty (std::nullopt).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace Platform
