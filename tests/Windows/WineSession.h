// The Windows programs under Wine, as the tests of this folder run them: one
// Wine prefix in the build folder and one Wine server kept up for the whole
// test program (a global test environment starts and stops it), Windows
// paths for the files the tests make, and the programs of the cross-built
// Windows tree. This test process keeps Wine's environment (prefix, locale,
// no debug output), which the programs that a test starts on its own inherit.
#pragma once

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace wintest {

// The Windows path of an absolute Linux path under Wine's drive Z:
// (/tmp/a/b.mp3 -> Z:\tmp\a\b.mp3).
std::string WindowsPath(const std::string& path);

// A file of the cross-built Windows tree by its name (inkstamp.exe,
// lumafetch.exe, MediaInfo.dll, FileHolder.exe); the test fails when it is
// not there.
std::string WindowsBuildFile(const std::string& name);

// Runs a Windows program under Wine with arguments as the program gets them
// (paths as WindowsPath gives them). Lines are standard output split at LF,
// without the CR of a CR LF; the exit code is the low 8 bits of the
// program's, as Wine ends with them.
test::RunResult RunUnderWine(const std::string& exe, const std::vector<std::string>& args);
inline test::RunResult RunWindowsInkstamp(const std::vector<std::string>& args) {
    return RunUnderWine(WindowsBuildFile("inkstamp.exe"), args);
}

// Runs it as the user nobody, in that user's own Wine prefix in the build
// folder (a prefix belongs to one user; it is made at the first run). Wine
// lets root write a read-only file, which Windows refuses to anyone; nobody
// is refused it as on Windows. The files that the run needs must be open to
// that user.
constexpr unsigned kNobodyId = 65534;  // the user and group nobody
test::RunResult RunUnderWineAsNobody(const std::string& exe, const std::vector<std::string>& args);

}  // namespace wintest
