#include "inkstamp/Branches.h"

// Placeholder until the ID3v2 writer lands: nothing is written.
void RunId3v2Branch(const TTags&, const std::string&, TRunState& state) {
    PrintError("Writing ID3v2 tags is not available in this build; the file was not changed.");
    state.ExitCode = ExitKindNotAvailable;
}
