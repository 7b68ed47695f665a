/*
 * Starts other programs and handles the files they work on. RunProgram forks and executes directly
 * and also measures the process, while Shell hands a command line to /bin/sh; MustRun, HaveTool,
 * the checksums, the ffmpeg fixtures and the mutagen reader all build on Shell. Paths put into
 * such a command line must go through Quote first.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test {

namespace {

// A pipe may deliver less than the buffer holds, so it reads on until the end or an error.
std::string ReadAll(int fd) {
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

}  // namespace

// "a\n\nb" gives "a", "", "b"; "a\n" gives only "a"; empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Output goes to files, not pipes, so the parent can simply wait: a child with much output cannot
// block on a full pipe. Standard input is /dev/null, so a program that reads it meets the end at
// once.
RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args) {
    TempDir dir;
    const std::string out_path = dir / "stdout", err_path = dir / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* out = std::freopen(out_path.c_str(), "w", stdout);
        FILE* err = std::freopen(err_path.c_str(), "w", stderr);
        FILE* in = std::freopen("/dev/null", "r", stdin);
        (void)out, (void)err, (void)in;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails; 127 is what a shell gives for a command not found. _exit
        // skips destructors and exit handlers, so the child does not remove the parent's folder.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this child, where getrusage would mix in children waited for
    // earlier.
    wait4(pid, &status, 0, &usage);
    RunResult result;
    result.max_rss_kb = usage.ru_maxrss;
    // ru_oublock counts blocks of 512 bytes: 8 blocks are 4096 bytes.
    result.bytes_written = static_cast<std::int64_t>(usage.ru_oublock) * 512;
    std::ifstream out(out_path, std::ios::binary), err(err_path, std::ios::binary);
    result.lines = SplitLines(std::string(std::istreambuf_iterator<char>(out), {}));
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Reads to the end before pclose, so the command is not cut off while writing. The status is -1
// when the pipe cannot be opened or the shell is killed.
std::string Shell(const std::string& command, int* status) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return {};
    }
    const std::string out = ReadAll(fileno(pipe));
    const int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'. An empty word becomes '' and remains an argument.
std::string Quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// ASSERT_EQ leaves only this function; the caller goes on after a failure unless it checks for
// one.
void MustRun(const std::string& command) {
    int status = 0;
    const std::string out = Shell(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << "\n" << out;
}

bool HaveTool(const std::string& name) {
    int status = 0;
    Shell("command -v " + Quote(name) + " >/dev/null 2>&1", &status);
    return status == 0;
}

TempDir::TempDir() {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/inkstamp-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    // With the error code a failed removal is ignored; an exception leaving a destructor would end
    // the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// A missing file reads as empty; FileSize tells the two apart, with -1 against 0.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void CopyFile(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

unsigned long Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The mask drops the file type and keeps the set-id and sticky bits: 0100644 gives 0644. A missing
// file gives 0.
unsigned PermissionBits(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Sha256(const std::string& path) {
    std::string out = Shell("sha256sum " + Quote(path) + " | cut -d' ' -f1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string SamplePath(const std::string& name) { return std::string(SOURCE_DIR) + "/samples/" + name; }
std::string ToolPath(const std::string& name) { return std::string(TESTS_DIR) + "/tools/" + name; }

// extra goes in unquoted, so the shell splits it into several options; placed after the input,
// they apply to the output.
void MakeAudio(const std::string& path, const std::string& extra, double seconds) {
    MustRun("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=" +
            std::to_string(seconds) + "' " + extra + " " + Quote(path));
}

void MakeImage(const std::string& path, int width, int height, const std::string& extra) {
    MustRun("ffmpeg -nostdin -v error -y -f lavfi -i 'testsrc=size=" + std::to_string(width) + "x" +
            std::to_string(height) + ":duration=1' -frames:v 1 " + extra + " " + Quote(path));
}

// Maps only the audio streams, so changed tags or cover art leave the sum as it was. On failure
// the result holds ffmpeg's error text.
std::string AudioMd5(const std::string& path) {
    int status = 0;
    std::string out = Shell("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a -f md5 - 2>&1", &status);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(status, 0) << out;
    return out;
}

// An empty kind is left out altogether, not passed as an empty argument.
std::vector<std::string> MutagenLines(const std::string& path, const std::string& kind) {
    int status = 0;
    const std::string out = Shell("/usr/bin/python3 " + Quote(ToolPath("show_tags.py")) + " " + Quote(path) +
                                      (kind.empty() ? "" : " " + Quote(kind)) + " 2>&1",
                                  &status);
    EXPECT_EQ(status, 0) << out;
    return SplitLines(out);
}

}  // namespace test
