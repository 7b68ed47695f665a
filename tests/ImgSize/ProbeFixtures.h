// Shared pieces of the image-dimension probe tests: running a probe on a file
// with caller variables that start from a recognisable value, and making
// byte-level variants of real pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ImgSize/ImgSize.h"
#include "support/TestSupport.h"

namespace imgsize_test {

struct TSize {
    std::uint16_t width;
    std::uint16_t height;
    bool operator==(const TSize&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TSize& size) {
    return out << size.width << "x" << size.height;
}

// What the caller's variables hold before a probe: a probe that finds
// nothing must leave exactly this.
constexpr TSize kUntouched{7, 9};

inline TSize ProbeJpeg(const std::string& path) {
    TSize size = kUntouched;
    ImgSize::GetJPEGSize(path, size.width, size.height);
    return size;
}

inline TSize ProbePng(const std::string& path) {
    TSize size = kUntouched;
    ImgSize::GetPNGSize(path, size.width, size.height);
    return size;
}

// The first n bytes.
inline std::vector<std::uint8_t> Head(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

// Runs ImageMagick's convert with the given arguments; fails the test when it fails.
inline void Convert(const std::string& arguments) { test::MustRun("convert " + arguments); }

}  // namespace imgsize_test
