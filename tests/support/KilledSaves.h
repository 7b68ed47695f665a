// One body for the tests that kill a save at random moments, run against the
// Linux inkstamp (tests/inkstamp) and the Windows one under Wine
// (tests/Windows): a save killed at any moment leaves the old file or the
// new one, byte for byte, and the next run leaves no temporary file of ours.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace test {

// How the program under test is started on a tags file and an audio file.
struct TKilledSaveProgram {
    std::vector<std::string> command;                               // the program and what comes before its arguments
    std::function<std::string(const std::string&)> path_arg;        // a path as the program is given it
    std::function<RunResult(const std::vector<std::string>&)> run;  // a whole run, to its end
    int kills = 20;
    // Every other kill counts from the moment the rewrite's temporary file
    // appears, within the first half of a whole run's time, so that it falls
    // inside the rewrite and not in a slow start (Wine's).
    bool every_other_from_temporary_file = false;
};

// Makes original large (a hole of audio_bytes behind it), writes a tags file
// of the given type with a title and a cover beside it, saves once to learn
// the new file and how long a save takes, then kills saves of copies of
// original at audio at random moments and checks each file after the kill
// and after the next run.
void ExpectKilledSavesEndWhole(const TKilledSaveProgram& program, const std::string& type, const std::string& original,
                               const std::string& audio, std::int64_t audio_bytes);

}  // namespace test
