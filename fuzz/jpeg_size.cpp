// Fuzz target for the image-dimension probes: the JPEG marker scan, and the
// PNG header read on the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImgSize/ImgSize.h"
#include "Platform/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    Platform::TMemoryStream jpeg(bytes);
    ImgSize::ScanJPEGSize(jpeg, width, height);
    Platform::TMemoryStream png(bytes);
    ImgSize::ScanPNGSize(png, width, height);
    return 0;
}
