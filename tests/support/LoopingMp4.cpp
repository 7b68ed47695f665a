/*
 * Lets ffmpeg write an ordinary file, then overwrites four bytes of it in memory and writes it
 * back. The checks before the patch make sure that those bytes are the intended field.
 */
#include "support/LoopingMp4.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/Bytes.h"
#include "support/TestSupport.h"

namespace test {

void MakeLoopingMp4(const std::string& path, const std::string& cover) {
    const std::string picture =
        cover.empty() ? std::string() : " -i " + Quote(cover) + " -map 0 -map 1 -c:v copy -disposition:v attached_pic";
    MustRun("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1" + picture + " -c:a aac " + Quote(path));
    Bytes file = ReadFileBytes(path);
    const std::string name = "stts";
    const auto at = std::search(file.begin(), file.end(), name.begin(), name.end());
    ASSERT_NE(at, file.end()) << "no stts atom";
    // A second match, perhaps by chance in the audio data, would leave it unclear which one to
    // patch.
    ASSERT_EQ(std::search(at + 1, file.end(), name.begin(), name.end()), file.end()) << "more than one stts atom";
    ASSERT_GE(at - file.begin(), 4);
    const Bytes size(at - 4, at);
    ASSERT_EQ(Hex(size), "00 00 00 20") << "an stts atom of another size";
    const Bytes count = {0xFF, 0x00, 0x00, 0x01};
    // The name takes four bytes and the version and flags four more, so the big-endian entry count
    // starts at offset 8.
    std::copy(count.begin(), count.end(), at + 8);
    WriteFileBytes(path, file);
}

}  // namespace test
