// Feeds arbitrary bytes to the tags-file reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "inkstamp/TagsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TTags tags;
    ReadTagsText(std::vector<unsigned char>(data, data + size), tags);
    return 0;
}
