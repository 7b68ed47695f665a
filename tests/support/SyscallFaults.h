// Runs of a program under strace: which files of a folder one run touches,
// the system calls it makes on them (each with its ordinal among the calls
// of its name), and a run in which one of those calls is made to fail or to
// kill the process (strace -e inject=NAME:...:when=N).
//
// The calls are counted only on the paths given (strace -P): the loader's
// and the sanitizers' own reads and opens at start-up are left out, so the
// ordinals are the same from run to run, and the Nth call of a name in a
// faulty run is the Nth call that the traced run listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace test {

// One system call of a traced run.
struct TTracedCall {
    std::string Name;  // e.g. "write"
    int Ordinal = 0;   // 1 for the first call of this name on the paths, 2 for the next ...
    std::string Line;  // as strace showed it, cut to a readable length
};

// A program and its arguments, run under strace with the sanitizers' leak
// check off (it cannot stop a process that strace traces).
struct TTracedProgram {
    std::string Exe;
    std::vector<std::string> Args;
};

// Whether strace can trace and inject here (the program is there and
// ptrace is allowed); why_not says what failed.
bool CanInjectFaults(std::string& why_not);

// Every path under folder (the folder included) that one run of program
// names: the files it opens, creates, renames or removes.
std::vector<std::string> PathsTouchedUnder(const std::string& folder, const TTracedProgram& program);

// The calls of the given names that one run of program makes on paths, in
// order.
std::vector<TTracedCall> TraceCalls(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                                    const TTracedProgram& program);

// One run of program in which the call-th call of its name on paths gets
// fault instead of reaching the kernel: "signal=KILL" (the process is killed
// as it makes it) or "error=EIO", "error=ENOSPC" (it fails with that error).
RunResult RunWithFault(const std::vector<std::string>& paths, const TTracedCall& call, const std::string& fault,
                       const TTracedProgram& program);

// The strace command line of RunWithFault, to show how to reproduce a case.
std::string FaultCommand(const std::vector<std::string>& paths, const TTracedCall& call, const std::string& fault,
                         const TTracedProgram& program);

// One run of program whose files can grow to limit bytes (RLIMIT_FSIZE, with
// SIGXFSZ ignored), as on a disk that fills up: the write that crosses the
// limit is cut short there and the next one fails (EFBIG). Its standard
// output and error come back joined in lines.
RunResult RunWithFileSizeLimit(std::int64_t limit, const TTracedProgram& program);

}  // namespace test
