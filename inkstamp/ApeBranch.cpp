#include "inkstamp/Branches.h"

// Placeholder until the APEv2 writer lands: nothing is written.
void RunApeBranch(const TTags&, const std::string&, TRunState& state) {
    PrintError("Writing APEv2 tags is not available in this build; the file was not changed.");
    state.ExitCode = ExitKindNotAvailable;
}
