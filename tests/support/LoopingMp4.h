// MP4 files that catch MediaInfo in a loop that never ends inside
// MediaInfo_Open: made by ffmpeg, then the entry count of their one stts
// atom (32 bytes as ffmpeg writes it) set to 0xFF000001. lumafetch must end
// on them in bounded time on every system.
#pragma once

#include <string>

namespace test {

// An AAC file of one second at path; with a cover, the picture as its covr
// item. The test fails when ffmpeg's file does not have the shape to patch.
void MakeLoopingMp4(const std::string& path, const std::string& cover = "");

}  // namespace test
