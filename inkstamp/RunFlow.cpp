#include "inkstamp/RunFlow.h"

#include <exception>

#include "Platform/Console.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/SaveJournal.h"
#include "inkstamp/TagKinds.h"
#include "inkstamp/TagsFile.h"

namespace {

using Platform::WriteLine;

void PrintBanner() {
    WriteLine("inkstamp - 0.1 Beta - Copyright (c) 2026 the inkstamp developers. All rights reserved.");
    WriteLine("Tool to write tags to audio files.");
    WriteLine("Tag-format components: the inkstamp project's own tag libraries (see README.md).");
    WriteLine("Usage: inkstamp.exe tagsinifile.ini filetowritetags");
    WriteLine("");
}

// Tag kinds whose writer this build does not have: one error line, the file
// is left as it is.
void ReportKindNotAvailable(const std::string& type, TRunState& state) {
    PrintError("Writing " + type + " tags is not available in this build; the file was not changed.");
    state.ExitCode = ExitKindNotAvailable;
}

void Run(const std::vector<std::string>& args, TRunState& state) {
    PrintBanner();
    if (args.size() != 2) {
        PrintError("Not enough parameters (" + std::to_string(args.size()) + ").");
        WriteLine("Usage: inkstamp.exe tagsfile.txt filetowritetags");
        state.ExitCode = ExitArguments;
        return;
    }
    const std::string& tags_path = args[0];
    const std::string& output_path = args[1];
    WriteLine("Reading tags from " + Platform::ExtractFileName(tags_path) + " and writing to " +
              Platform::ExtractFileName(output_path));
    if (!Platform::FileExists(tags_path)) {
        PrintError("Cannot find tag file: " + tags_path);
        state.ExitCode = ExitNoTagsFile;
        return;
    }
    if (!Platform::FileExists(output_path)) {
        PrintError("Cannot find output file: " + output_path);
        state.ExitCode = ExitNoAudioFile;
        return;
    }
    // A save of this file that was killed or failed half-way is completed
    // before any library reads the file to plan its own.
    Platform::RecoverInterruptedSaves(output_path);
    TTags tags;
    if (!ReadTagsFile(tags_path, tags)) return;

    // Known kinds only reach here; the type is matched in any letter case,
    // as the tags-file reader does, so "FLAC" writes a FLAC tag.
    const TTagKind* kind = FindTagKind(tags.TagType);
    if (!kind) return;
    if (kind->Branch) kind->Branch(tags, output_path, state);
    else ReportKindNotAvailable(tags.TagType, state);
}

}  // namespace

int RunInkstamp(const std::vector<std::string>& args) {
    TRunState state;
    try {
        Run(args, state);
    } catch (const std::exception& e) {
        WriteLine(Platform::ExceptionReportLine(e));
        state.ExitCode = ExitException;
    }
    Platform::FlushConsole();
    return state.ExitCode;
}
