#include "inkstamp/Report.h"

#include "Platform/Console.h"
#include "Platform/FileSystem.h"
#include "Platform/TextEncoding.h"

void PrintError(const std::string& text) { Platform::WriteLine("Error: " + text); }

std::string CoverMimeType(const std::string& cover_path) {
    const std::string ext = Platform::LowerAscii(Platform::ExtractFileExt(cover_path));
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    return {};
}

void SaveAndReport(const std::function<int(const std::string&)>& save, const std::string& output_path, TRunState& state) {
    Platform::WriteLine("Saving to file.");
    const int code = save(output_path);
    if (code == 0) {
        Platform::WriteLine("Saved to file: " + output_path);
        return;
    }
    Platform::WriteLine("Error saving to file: " + output_path);
    PrintError("Error code is " + std::to_string(code));
    state.ExitCode = ExitSaveFailed;
}
