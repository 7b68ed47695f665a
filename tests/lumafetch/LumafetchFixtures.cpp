#include "LumafetchFixtures.h"

#include <gtest/gtest.h>

#include "Platform/Endian.h"

namespace lumatest {

std::vector<std::string> Banner() {
    return {"lumafetch - 0.1 Beta - Copyright (c) 2026 the lumafetch developers. All rights reserved.",
            "Simple tool to extract artwork from audio files.", "Using MediaInfo 7.65."};
}

std::vector<std::string> WithBanner(const std::vector<std::string>& lines) {
    std::vector<std::string> all = Banner();
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

void MakeWav(const std::string& path) { test::MakeAudio(path, "-c:a pcm_s16le"); }

void MakeCoveredAudio(const std::string& wav, const std::string& picture, const std::string& output_options,
                      const std::string& path) {
    test::MustRun("ffmpeg -nostdin -v error -y -i " + test::Quote(wav) + " -i " + test::Quote(picture) +
            " -map 0 -map 1 -c:v copy -disposition:v attached_pic " + output_options + " " + test::Quote(path));
}

void MakeNoisyJpeg(const std::string& path, int side) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    test::MustRun("convert -seed 1 -size " + size + " xc: +noise Random -quality 75 " + test::Quote(path));
}

std::vector<std::uint8_t> PictureBlockBody(const std::vector<std::uint8_t>& image, const std::string& mime) {
    std::vector<std::uint8_t> body;
    Platform::PutBE32(body, 3);  // front cover
    Platform::PutBE32(body, static_cast<std::uint32_t>(mime.size()));
    body.insert(body.end(), mime.begin(), mime.end());
    Platform::PutBE32(body, 0);  // no description
    for (std::uint32_t value : {32u, 32u, 24u, 0u}) Platform::PutBE32(body, value);
    Platform::PutBE32(body, static_cast<std::uint32_t>(image.size()));
    body.insert(body.end(), image.begin(), image.end());
    return body;
}

}  // namespace lumatest
