/*
 * Checks Base64 in both directions on inputs of 0 to 6 bytes, which cover each padding length,
 * then what the decoder skips and what it refuses with an empty result.
 */
#include "Platform/Base64.h"

#include <gtest/gtest.h>

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(Platform::Base64Encode(bytes), coded);
        auto decoded = Platform::Base64Decode(coded);
        ASSERT_TRUE(decoded) << coded;
        EXPECT_EQ(*decoded, bytes) << coded;
    }
}

TEST(Base64, LineBreaksSkippedAndBadTextRefused) {
    auto decoded = Platform::Base64Decode("Zm9v\r\nYmFy\n");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "foobar");
    // In turn: a foreign character, a lone digit, text behind padding, surplus padding, and a
    // digit after "=".
    for (const char* bad : {"Zm9v!", "Z", "Zg==Zg==", "Zm9v===", "Zg=a"})
        EXPECT_FALSE(Platform::Base64Decode(bad)) << bad;
}
