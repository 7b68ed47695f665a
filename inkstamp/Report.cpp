/*
 * Prints error lines and turns a save's result code into console output and, on failure, the run's
 * exit code.
 */
#include "inkstamp/Report.h"

#include "Platform/Console.h"

void PrintError(const std::string& text) { Platform::WriteLine("Error: " + text); }

void SaveAndReport(const std::function<int(const std::string&)>& save, const std::string& output_path,
                   TRunState& state) {
    Platform::WriteLine("Saving to file.");
    const int code = save(output_path);
    if (code == 0) {
        Platform::WriteLine("Saved to file: " + output_path);
        return;
    }
    Platform::WriteLine("Error saving to file: " + output_path);
    PrintError("Error code is " + std::to_string(code));
    // Written only on failure, so a successful save leaves an earlier exit code standing.
    state.ExitCode = ExitSaveFailed;
}
