#include "inkstamp/Branches.h"

// Placeholder until the FLAC writer lands: nothing is written.
void RunFlacBranch(const TTags&, const std::string&, TRunState& state) {
    PrintError("Writing FLAC tags is not available in this build; the file was not changed.");
    state.ExitCode = ExitKindNotAvailable;
}
