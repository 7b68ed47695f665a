// lumafetch: saves the cover picture embedded in an audio file, or prints
// its kind.
//
//   lumafetch LABEL SOURCE BASENAME   saves the cover as BASENAME.jpg or .png
//   lumafetch LABEL SOURCE            prints "jpg", "png" or an empty line
//
// LABEL is accepted and not read. The MediaInfo library is loaded from the
// program's own folder; without it the program ends with exit code 1.
// Windows gives the arguments as UTF-16 through wmain, Linux as the bytes
// they are; the run takes them as UTF-8 text.
#include <exception>
#include <string>
#include <vector>

#include "ArtworkModes.h"
#include "MediaInfoDll.h"
#include "Platform/Arguments.h"
#include "Platform/Console.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/TimeBound.h"

namespace {

// args holds the arguments without the program name; returns the exit code.
int RunLumafetch(const std::vector<std::string>& args) {
    using namespace Lumafetch;
    try {
        // A program that cannot tell its own folder loads no library: a bare
        // file name would be searched for.
        const std::string program_folder = Platform::ProgramFolder();
        if (program_folder.empty() || !BindMediaInfo(program_folder + kMediaInfoLibraryName) || !CoverQueryBound()) {
            PrintError(std::string("Cannot load ") + kMediaInfoLibraryName + ".");
            Platform::WriteLine("Exiting.");
            Platform::FlushConsole();
            return 1;
        }
        PrintBanner();
        const int count = static_cast<int>(args.size());
        if (count == 3) RunExtractMode(args[1], args[2]);
        else if (count == 2) RunKindMode(args[1]);
        else PrintUsage(count);
    } catch (const std::exception& e) {
        Platform::WriteLine(Platform::ExceptionReportLine(e));
    }
    Platform::FlushConsole();
    // MediaInfo may still be running over a file that caught it in a loop
    // (on Windows it is left on a thread of its own): EndRun ends the
    // process then, with this code.
    return Platform::EndRun(0);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return RunLumafetch(Platform::Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return RunLumafetch(Platform::Arguments(argc, argv)); }
#endif
