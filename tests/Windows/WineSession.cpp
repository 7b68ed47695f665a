#include "WineSession.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace wintest {

namespace {

const std::string kNobody = std::to_string(kNobodyId);
const std::string kNobodyPrefix = std::string(WINE_PREFIX_DIR) + "-nobody";
bool nobody_server_started = false;
// The Wine server and the services that wineboot starts stay up with the
// output they were given: a pipe would never end.
const std::string kQuiet = " >/dev/null 2>&1";

// A command line that runs a program as nobody with the prefix of nobody.
std::vector<std::string> AsNobody(const std::vector<std::string>& command) {
    std::vector<std::string> line = {"--reuid=" + kNobody, "--regid=" + kNobody,          "--clear-groups",
                                     "/usr/bin/env",       "WINEPREFIX=" + kNobodyPrefix, "HOME=" + kNobodyPrefix};
    line.insert(line.end(), command.begin(), command.end());
    return line;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string line = "setpriv";
    for (const auto& word : words) line += " " + test::Quote(word);
    return line;
}

void StripCarriageReturns(test::RunResult& run) {
    for (std::string& line : run.lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
}

void SetWineEnvironment() {
    setenv("WINEPREFIX", WINE_PREFIX_DIR, 1);
    setenv("WINEDEBUG", "-all", 1);
    // No Mono or Gecko installer at the prefix's first start, no display.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    unsetenv("DISPLAY");
    // Wine takes its code pages from the locale: en-US, whose ANSI code page
    // is 1252, for C.UTF-8, whose UTF-8 gives Linux file names any character.
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
}

// Starts the prefix's Wine server once and keeps it up, so that each run
// takes a fraction of a second; stops it at the end of the test program.
class TWineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SetWineEnvironment();
        std::filesystem::create_directories(WINE_PREFIX_DIR);
        // (A server that is up already, for this prefix, is kept.)
        test::Shell("wineserver -p" + kQuiet);
        // Makes the prefix on the first start (about 15 s), later a no-op.
        test::MustRun("wine wineboot" + kQuiet);
        // A tags file without a byte-order mark is read in the system's
        // 8-bit code page: the tests give its bytes in Windows-1252.
        const std::string answer = std::string(WINE_PREFIX_DIR) + "-code-page.txt";
        test::Shell("wine reg query 'HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage' /v ACP >" +
                    test::Quote(answer) + " 2>&1");
        const auto bytes = test::ReadFileBytes(answer);
        const std::string code_page(bytes.begin(), bytes.end());
        ASSERT_NE(code_page.find("1252"), std::string::npos)
            << "Wine's ANSI code page is not 1252 in the locale " << getenv("LC_ALL") << ":\n"
            << code_page;
    }
    void TearDown() override {
        test::Shell("wineserver -k" + kQuiet);
        if (nobody_server_started) test::Shell(Joined(AsNobody({"wineserver", "-k"})) + kQuiet);
    }
};

const auto* const kWine = ::testing::AddGlobalTestEnvironment(new TWineEnvironment);

}  // namespace

std::string WindowsPath(const std::string& path) {
    std::string out = "Z:" + path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string WindowsBuildFile(const std::string& name) {
    const std::filesystem::path root = WINDOWS_BUILD_DIR;
    for (const char* folder : {"", "inkstamp", "lumafetch", "tests/PlatformWindows"}) {
        const auto path = root / folder / name;
        if (std::filesystem::is_regular_file(path)) return path.string();
    }
    ADD_FAILURE() << name << " is not in the Windows build " << root << " (make windows)";
    return (root / name).string();
}

namespace {

// Now and then Wine fails to start a program (under load, or right after one
// of its processes was killed early in its own start): the run then fails
// and prints nothing at all, which neither of our programs ever does (both
// print a first line before anything else). Such a run is started again, a
// few times at most; any run of the program itself counts as it is.
test::RunResult RunOnceWineStarts(const std::string& program, const std::vector<std::string>& args) {
    test::RunResult run;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        run = test::RunProgram(program, args);
        if (run.exit_code == 0 || !run.lines.empty() || !run.err.empty()) break;
        std::cout << "Wine did not start the program (exit code " << run.exit_code << "); starting it again\n";
    }
    StripCarriageReturns(run);
    return run;
}

}  // namespace

test::RunResult RunUnderWine(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> wine_args{exe};
    wine_args.insert(wine_args.end(), args.begin(), args.end());
    return RunOnceWineStarts("/usr/bin/wine", wine_args);
}

test::RunResult RunUnderWineAsNobody(const std::string& exe, const std::vector<std::string>& args) {
    if (!nobody_server_started) {
        std::filesystem::create_directories(kNobodyPrefix);
        test::MustRun("chown " + kNobody + ":" + kNobody + " " + test::Quote(kNobodyPrefix));
        test::MustRun(Joined(AsNobody({"wineserver", "-p"})) + kQuiet);
        nobody_server_started = true;
        test::MustRun(Joined(AsNobody({"wine", "wineboot"})) + kQuiet);
    }
    std::vector<std::string> command = {"/usr/bin/wine", exe};
    command.insert(command.end(), args.begin(), args.end());
    return RunOnceWineStarts("/usr/bin/setpriv", AsNobody(command));
}

}  // namespace wintest
