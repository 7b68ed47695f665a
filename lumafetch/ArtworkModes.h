// The console side of lumafetch: banner, usage, and the two modes that save
// the cover of an audio file or print its kind.
#pragma once

#include <string>

namespace Lumafetch {

// One console line: "Error: " followed by the text.
void PrintError(const std::string& text);
void PrintBanner();
// The error line for a wrong argument count, then the usage lines.
void PrintUsage(int argument_count);

// The folder part of a base name: everything before its last path separator
// ("/"; on Windows also "\"), a root folder ("/", "\", "C:\") keeping it;
// on Windows a drive alone ("C:cover") gives that drive's current folder
// ("C:"). Empty when there is none.
std::string OutputFolder(const std::string& base_name);

// Saves the cover of the source file as base name + ".jpg" or ".png".
void RunExtractMode(const std::string& source_path, const std::string& base_name);
// Prints the kind of the source file's cover: "jpg", "png" or an empty line.
void RunKindMode(const std::string& source_path);

}  // namespace Lumafetch
