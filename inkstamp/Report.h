// Console reporting shared by the run flow and every branch.
#pragma once

#include <functional>
#include <string>

// Exit codes of the program.
enum ExitCode : int {
    ExitOk = 0,
    ExitArguments = 1,
    ExitNoTagsFile = 2,
    ExitNoAudioFile = 3,
    ExitSaveFailed = 4,
    ExitKindNotAvailable = 5,
    ExitException = 2147483647,
};

// What a run carries from step to step.
struct TRunState {
    int ExitCode = ExitOk;
};

// The line "Error: " + text.
void PrintError(const std::string& text);

// The closing sequence of every branch: runs the save once with the output
// path and reports its result code; a code other than 0 sets exit code 4.
void SaveAndReport(const std::function<int(const std::string&)>& save, const std::string& output_path,
                   TRunState& state);
