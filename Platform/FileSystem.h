// File-system helpers: existence tests, path parts and file operations.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// A file exists at the path and it is not a folder.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The characters that end the folder part of a path: "/" on Linux; on
// Windows the backslash, "/" and the ":" of a drive ("C:song.mp3").
extern const char kPathDelimiters[];

// Path parts. The folder part keeps its trailing separator ("/music/" for
// "/music/a.mp3", "C:\music\" for "C:\music\a.mp3"); the extension runs
// from the last "." of the file-name part, dot included, and is empty when
// there is none.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);
// Replaces the extension (or appends one when there is none).
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// The path made absolute against the current folder (on Windows: of its
// drive), with "." and ".." parts resolved by name (links are not followed).
std::string ExpandFileName(const std::string& path);

// The file a path leads to: through links, the file they point to, as an
// absolute path; the path itself when it leads nowhere.
std::string ResolvedPath(const std::string& path);

// Full path of the running program, and its folder with trailing separator.
std::string ProgramFilePath();
std::string ProgramFolder();

// (<windows.h> defines DeleteFile as a macro: a file that includes it
// undefines it before calling this one.)
bool DeleteFile(const std::string& path);
// Renames over an existing target in one atomic step.
bool RenameFile(const std::string& from, const std::string& to);
// Clears what stands in the way of writing the file: on Linux gives its
// owner write permission when it lacks it; on Windows resets its attributes
// to none (read-only, hidden, system and archive cleared). False when the
// file is missing or the change is refused. before, when given, gets what
// the file had (Linux: its permission bits; Windows: its attributes).
bool ResetFileAttributes(const std::string& path, std::uint32_t* before = nullptr);
// Gives the file back what ResetFileAttributes found; nothing is changed
// when it still has that. False when the file is missing or it is refused.
bool SetBackFileAttributes(const std::string& path, std::uint32_t before);

// The reset of a save that must not outlive the save's failure: clears
// what stands in the way of writing (ResetFileAttributes) and, unless Keep
// is called once the save succeeded, sets back what it found when it goes,
// so that a save that fails or is refused leaves a read-only file
// read-only.
class TAttributesResetForSave {
public:
    explicit TAttributesResetForSave(std::string path);
    ~TAttributesResetForSave();
    TAttributesResetForSave(const TAttributesResetForSave&) = delete;
    TAttributesResetForSave& operator=(const TAttributesResetForSave&) = delete;

    // False when the file is missing or the reset was refused.
    bool Done() const { return done_; }
    void Keep() { done_ = false; }

private:
    std::string path_;
    std::uint32_t before_ = 0;
    bool done_ = false;
};

}  // namespace Platform
