/*
 * Runs programs under strace, through RunProgram, to list their system calls and to make a chosen
 * one fail. PathsTouchedUnder finds the paths, TraceCalls numbers the calls made on them, and
 * RunWithFault takes one of those calls back together with a path list. The ordinals count only
 * calls on the given paths, so both steps need the same list. RunWithFileSizeLimit stands apart:
 * it uses bash and prlimit, not strace.
 */
#include "support/SyscallFaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace test {

namespace {

// Options already in the environment are kept and ours goes last, where it overrides an earlier
// detect_leaks: "halt_on_error=0" gives "ASAN_OPTIONS=halt_on_error=0:detect_leaks=0". Unset or
// empty, it adds no leading colon.
std::string LeakCheckOff() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options && *options ? std::string(options) + ":" : "") + "detect_leaks=0";
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
}

// strace's options for a run that follows only the calls of names on paths
// and writes its lines to log.
std::vector<std::string> TraceOptions(const std::vector<std::string>& paths, const std::string& names,
                                      const std::string& log) {
    // -f follows child processes, -y shows the path behind each descriptor, and -E sets the
    // variable for the traced program only.
    std::vector<std::string> args = {"-f", "-qq", "-y", "-s", "4096", "-E", LeakCheckOff(), "-o", log};
    // Each path needs its own -P; a call is kept when it touches at least one of them.
    for (const auto& path : paths) args.insert(args.end(), {"-P", path});
    args.insert(args.end(), {"-e", "trace=" + names});
    return args;
}

// The program must come after every strace option: strace takes the first word that is no option
// as the command and leaves the rest to it.
RunResult RunTraced(std::vector<std::string> strace_args, const TTracedProgram& program) {
    strace_args.push_back(program.Exe);
    strace_args.insert(strace_args.end(), program.Args.begin(), program.Args.end());
    return RunProgram("/usr/bin/strace", strace_args);
}

// For call "write" with ordinal 3 and fault "error=EIO" this adds "inject=write:error=EIO:when=3",
// which hits the third write and lets later ones through.
std::vector<std::string> FaultArgs(const std::vector<std::string>& paths, const TTracedCall& call,
                                   const std::string& fault, const std::string& log) {
    std::vector<std::string> args = TraceOptions(paths, call.Name, log);
    args.insert(args.end(), {"-e", "inject=" + call.Name + ":" + fault + ":when=" + std::to_string(call.Ordinal)});
    return args;
}

std::string ReadText(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

bool CanInjectFaults(std::string& why_not) {
    if (!HaveTool("strace")) {
        why_not = "strace is not installed";
        return false;
    }
    TempDir dir;
    // A real run is the test, since an installed strace may still be denied ptrace or not know
    // inject. Whether /bin/true calls getpid does not matter; strace only has to accept the
    // options and exit with 0.
    const RunResult run =
        RunProgram("/usr/bin/strace", {"-f", "-qq", "-o", dir / "log", "-e", "inject=getpid:error=EIO", "/bin/true"});
    if (run.exit_code != 0) why_not = "strace cannot trace here: " + run.err;
    return run.exit_code == 0;
}

// Traces without -P or a call filter, because the paths are what it is looking for, then searches
// the log as plain text. The set drops repeats and returns the paths sorted.
std::vector<std::string> PathsTouchedUnder(const std::string& folder, const TTracedProgram& program) {
    TempDir dir;
    RunTraced({"-f", "-qq", "-y", "-s", "4096", "-E", LeakCheckOff(), "-o", dir / "log"}, program);
    const std::string log = ReadText(dir / "log");
    std::set<std::string> paths = {folder};
    // The slash in the search keeps out siblings that share a prefix: for /tmp/a, /tmp/ab/x does
    // not match.
    for (std::size_t at = log.find(folder + "/"); at != std::string::npos; at = log.find(folder + "/", at + 1)) {
        // A path ends at its quote or bracket; strace shows other bytes as escapes.
        const std::size_t end = log.find_first_of("\"<>,) \n\\", at);
        // Trailing slashes are cut so that "/tmp/a/" and "/tmp/a" count as one path; the size
        // check stops the cut at the folder itself.
        std::string path = log.substr(at, end - at);
        while (path.size() > folder.size() && path.back() == '/') path.pop_back();
        paths.insert(path);
    }
    return {paths.begin(), paths.end()};
}

std::vector<TTracedCall> TraceCalls(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                                    const TTracedProgram& program) {
    TempDir dir;
    const RunResult run = RunTraced(TraceOptions(paths, Joined(names), dir / "log"), program);
    std::ifstream log(dir / "log");
    std::vector<TTracedCall> calls;
    std::map<std::string, int> seen;
    for (std::string line; std::getline(log, line);) {
        // "PID name(arguments) = result" (the PID padded with spaces); signals
        // and exits ("+++", "---") and the second half of a call split
        // between processes ("<... name resumed>") are no calls.
        const std::size_t name_at = line.find_first_not_of(' ', line.find(' ')), open = line.find('(');
        // In "123  write(3, ..." the first space is at 3, the name starts at 5 and the bracket is
        // at 10, which gives "write".
        if (name_at == std::string::npos || open == std::string::npos || open < name_at) continue;
        if (line.compare(name_at, 4, "<...") == 0) continue;
        TTracedCall call;
        call.Name = line.substr(name_at, open - name_at);
        // A signal or exit line may hold a bracket too, as in "+++ killed by SIGABRT (core dumped)
        // +++"; its supposed name then has spaces or signs, which no call name has.
        if (call.Name.find_first_of(" +-") != std::string::npos) continue;
        // Each name has its own count, starting from the map's 0: write, fsync, write get 1, 1, 2.
        call.Ordinal = ++seen[call.Name];
        call.Line = line.substr(name_at, 160);
        calls.push_back(std::move(call));
    }
    // An empty trace fails the test, because a loop over no calls would otherwise pass without
    // checking anything. The failure is not fatal, so the empty list still reaches the caller.
    if (calls.empty())
        ADD_FAILURE() << "strace saw no call (exit " << run.exit_code << "): " << run.err.substr(0, 2000) << "\n"
                      << ReadText(dir / "log").substr(0, 2000);
    return calls;
}

// strace ends the way the program ended, by the same signal too, so a run with "signal=KILL" comes
// back with exit_code -1.
RunResult RunWithFault(const std::vector<std::string>& paths, const TTracedCall& call, const std::string& fault,
                       const TTracedProgram& program) {
    return RunTraced(FaultArgs(paths, call, fault, "/dev/null"), program);
}

// Built from the same FaultArgs as the real run, so the two cannot drift apart; each word is
// quoted for pasting into a shell.
std::string FaultCommand(const std::vector<std::string>& paths, const TTracedCall& call, const std::string& fault,
                         const TTracedProgram& program) {
    std::string command = "strace";
    for (const auto& arg : FaultArgs(paths, call, fault, "/dev/null")) command += " " + Quote(arg);
    command += " " + Quote(program.Exe);
    for (const auto& arg : program.Args) command += " " + Quote(arg);
    return command;
}

// In the script "bash" is $0, the limit $1 and the program with its arguments ${@:2}. The ignored
// SIGXFSZ is inherited through exec, so the program sees EFBIG instead of being killed. pipefail
// passes on the program's exit code, which cat's 0 would otherwise hide.
RunResult RunWithFileSizeLimit(std::int64_t limit, const TTracedProgram& program) {
    // The output goes through a pipe: written by the program into a file, it
    // would meet the limit too.
    std::vector<std::string> args = {"-c",
                                     "trap '' XFSZ; set -o pipefail; prlimit --fsize=\"$1\" -- \"${@:2}\" 2>&1 | cat",
                                     "bash", std::to_string(limit), program.Exe};
    args.insert(args.end(), program.Args.begin(), program.Args.end());
    return RunProgram("/bin/bash", args);
}

}  // namespace test
