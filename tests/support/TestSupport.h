// Helpers shared by the tests: running programs and shell commands,
// temporary folders, files and folders, audio fixtures made by ffmpeg and
// the decoded-audio checksum. Byte vectors are in support/Bytes.h, tags
// files for inkstamp in support/TagsFileWriter.h.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace test {

struct RunResult {
    std::vector<std::string> lines;  // standard output, one entry per line
    std::string err;                 // standard error, whole
    int exit_code = -1;              // low 8 bits, as a shell sees them; -1 if killed
    long max_rss_kb = 0;             // peak resident memory of the process
    std::int64_t bytes_written = 0;  // bytes it sent toward storage (0 where the kernel does not count)
};

// Runs a program with arguments (no shell) and collects its output.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args);
inline RunResult RunInkstamp(const std::vector<std::string>& args) { return RunProgram(INKSTAMP_EXE, args); }

// Text split at LF into lines; a final LF ends the last line, it does not
// start an empty one.
std::vector<std::string> SplitLines(const std::string& text);

// What mutagen (Debian's python3-mutagen, through tests/tools/show_tags.py)
// reads from a file: one "kind\tkey\tvalue" line per field; with kind, only
// the fields of that tag kind. Fails the test when the reader fails.
std::vector<std::string> MutagenLines(const std::string& path, const std::string& kind = "");

// Runs a shell command; returns its standard output and sets status (exit code).
std::string Shell(const std::string& command, int* status = nullptr);
// Runs a shell command (its standard error joined to its output) and fails
// the test, showing both, when it does not end with 0.
void MustRun(const std::string& command);
// Quotes a word for /bin/sh.
std::string Quote(const std::string& word);
// Whether a program is on the PATH.
bool HaveTool(const std::string& name);

// A fresh folder under /tmp, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::string& path, const std::string& text);
void CopyFile(const std::string& from, const std::string& to);
// The names in a folder, e.g. to show that no temporary file was left behind.
std::set<std::string> FileNames(const std::string& folder);
std::int64_t FileSize(const std::string& path);
// The file's inode number (a rewrite through a replacement changes it) and
// its permission bits.
unsigned long Inode(const std::string& path);
unsigned PermissionBits(const std::string& path);
std::string Sha256(const std::string& path);

// A path under the repository's samples/ folder.
std::string SamplePath(const std::string& name);
// A path under tests/tools/.
std::string ToolPath(const std::string& name);

// Makes a short sine-wave audio file with ffmpeg; extra are output options
// (codec, format). Fails the test when ffmpeg fails.
void MakeAudio(const std::string& path, const std::string& extra = "", double seconds = 1.0);
// Makes a test image with ffmpeg (its format follows the extension).
void MakeImage(const std::string& path, int width, int height, const std::string& extra = "");

// MD5 of the decoded audio, as ffmpeg computes it.
std::string AudioMd5(const std::string& path);

}  // namespace test
