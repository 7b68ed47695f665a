/*
 * Runs the two console modes over one cover search: both check that the source file exists, call
 * FindCover and print any MediaInfo trouble without stopping for it. Extract mode checks the
 * output folder before that search, then saves the picture under a name built from the base name
 * and the cover's kind. Kind mode writes no file. The failures checked here end a mode with a
 * printed error and a plain return, so the caller gets no sign of them.
 */
#include "ArtworkModes.h"

#include "CoverSource.h"
#include "Platform/Console.h"
#include "Platform/FileSystem.h"
#include "Platform/ReplacementFile.h"

namespace Lumafetch {

using Platform::WriteLine;

void PrintError(const std::string& text) { WriteLine("Error: " + text); }

void PrintBanner() {
    WriteLine("lumafetch - 0.1 Beta - Copyright (c) 2026 the lumafetch developers. All rights reserved.");
    WriteLine("Simple tool to extract artwork from audio files.");
    WriteLine("Using MediaInfo 7.65.");
}

void PrintUsage(int argument_count) {
    PrintError("Wrong parameter count. (" + std::to_string(argument_count) + ").");
    WriteLine("Usage to extract artwork : lumafetch.exe sourceaudiofile basefilename");
    WriteLine("Usage to get artwork kind: lumafetch.exe sourceaudiofile");
    WriteLine("");
}

std::string OutputFolder(const std::string& base_name) {
#ifdef _WIN32
    constexpr const char* kSeparators = "\\/";
    const bool drive = base_name.size() >= 2 && base_name[1] == ':';  // "C:..."
#else
    constexpr const char* kSeparators = "/";
    const bool drive = false;
#endif
    const std::size_t separator = base_name.find_last_of(kSeparators);
    if (separator == std::string::npos) return drive ? base_name.substr(0, 2) : std::string();
    const std::size_t root = drive ? 2 : 0;  // where the separator of a root folder stands
    // Without a drive, "/cover" has its separator at 0, the root, so one character is kept: "/".
    // In "out/a/cover" the last separator stands at 5, and the cut gives "out/a".
    return base_name.substr(0, separator == root ? separator + 1 : separator);
}

namespace {

// Writes the picture through a temporary file that replaces the target only
// once it is complete, so a failed write never leaves a cut picture behind.
void SavePicture(const std::string& file_name, const std::vector<std::uint8_t>& picture) {
    Platform::TReplacementFile output(file_name);
    output.Stream().WriteBytes(picture);
    output.Commit();
}

}  // namespace

void RunExtractMode(const std::string& source_path, const std::string& base_name) {
    if (!Platform::FileExists(source_path)) {
        PrintError("Can't find source[1]: " + source_path);
        return;
    }
    const std::string folder = OutputFolder(base_name);
    if (!Platform::DirectoryExists(folder)) {
        PrintError("Can't find output folder " + folder);
        return;
    }
    WriteLine("Source     : " + source_path);
    WriteLine("Destination: " + folder);
    WriteLine("Starting process.");

    const TFoundCover found = FindCover(source_path);
    // This does not end the run: FindCover may still have found a cover by its own reading.
    if (!found.MediaInfoTrouble.empty()) PrintError(found.MediaInfoTrouble);
    if (!found.Cover) {
        PrintError("Artwork data is empty.");
        return;
    }
    const TCover& cover = *found.Cover;
    WriteLine("Length of artwork data is " + std::to_string(cover.TextLength) + ".");
    if (!cover.Incomplete.empty()) {
        PrintError(cover.Incomplete);
        return;
    }
    // Without a kind there is no extension to add: the name stays empty, the line below is still
    // printed, and nothing is saved.
    const std::string file_name = cover.Kind.empty() ? std::string() : base_name + "." + cover.Kind;
    WriteLine("Saving image file as " + Platform::ExtractFileName(file_name) + ".");
    if (!file_name.empty()) SavePicture(file_name, cover.Picture);
}

void RunKindMode(const std::string& source_path) {
    if (!Platform::FileExists(source_path)) {
        PrintError("Can't find source[2]: " + source_path);
        return;
    }
    // An incomplete cover has no kind: nothing usable can be saved from it.
    const TFoundCover found = FindCover(source_path);
    if (!found.MediaInfoTrouble.empty()) PrintError(found.MediaInfoTrouble);
    const std::optional<TCover>& cover = found.Cover;
    // A missing cover, an incomplete one and one of unknown kind all print the same empty line.
    WriteLine(cover && cover->Incomplete.empty() ? cover->Kind : std::string());
}

}  // namespace Lumafetch
