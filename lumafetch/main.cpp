// lumafetch: saves the cover picture embedded in an audio file, or prints
// its kind.
//
//   lumafetch LABEL SOURCE BASENAME   saves the cover as BASENAME.jpg or .png
//   lumafetch LABEL SOURCE            prints "jpg", "png" or an empty line
//
// LABEL is accepted and not read. The MediaInfo library is loaded from the
// program's own folder; without it the program ends with exit code 1.
#include <exception>

#include "ArtworkModes.h"
#include "MediaInfoDll.h"
#include "Platform/Console.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

int main(int argc, char** argv) {
    using namespace Lumafetch;
    try {
        // A program that cannot tell its own folder loads no library: a bare
        // file name would be looked for in the current folder.
        const std::string program_folder = Platform::ProgramFolder();
        if (program_folder.empty() || !BindMediaInfo(program_folder + kMediaInfoLibraryName) || !CoverQueryBound()) {
            PrintError(std::string("Cannot load ") + kMediaInfoLibraryName + ".");
            Platform::WriteLine("Exiting.");
            Platform::FlushConsole();
            return 1;
        }
        PrintBanner();
        const int count = argc - 1;
        if (count == 3)
            RunExtractMode(argv[2], argv[3]);
        else if (count == 2)
            RunKindMode(argv[2]);
        else
            PrintUsage(count);
    } catch (const std::exception& e) {
        Platform::WriteLine(Platform::ExceptionReportLine(e));
    }
    Platform::FlushConsole();
    return 0;
}
