// The code each tag kind reports (on the line before exit code 4) when
// another process holds the audio file, one sample file of each kind.
#pragma once

namespace test {

struct TInUseCase {
    const char* type;
    const char* sample;
    int code;
};

inline constexpr TInUseCase kInUseCases[] = {
    // APEv2 has no "in use" code: its branch loads the old tag first, which cannot open the file.
    {"apev2", "sample.mp3", 4}, {"id3v2", "sample.mp3", 10}, {"id3v2", "sample.wav", 10},
    {"mp4", "sample.m4a", 9},   {"ogg", "sample.opus", 10},  {"ogg", "sample.ogg", 10},
    {"wma", "sample.wma", 9},   {"flac", "sample.flac", 9},
};

}  // namespace test
