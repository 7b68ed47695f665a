// The Debian package as Debian's tools judge it: lintian finds no error and
// no warning, and overrides only findings that the overrides file explains;
// the manual pages render without a warning and are the same bytes in the
// package as after `cmake --install`.
#include <gtest/gtest.h>

#include "Install/ReleaseInstalls.h"
#include "support/TestSupport.h"

namespace {

const std::string kOverridesSource = std::string(SOURCE_DIR) + "/packaging/lintian-overrides";

std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Each override line ("package: tag [context]") of an overrides file has a
// comment line above it that gives the reason.
void ExpectEveryOverrideExplained(const std::string& text) {
    bool explained = false;
    int overrides = 0;
    for (const std::string& line : test::SplitLines(text)) {
        if (line.empty()) {
            explained = false;
        } else if (line[0] == '#') {
            explained = true;
        } else {
            ++overrides;
            EXPECT_TRUE(explained) << "override without a comment: " << line;
        }
    }
    EXPECT_GT(overrides, 0);
}

// lintian's report, info tags included: no error or warning, and no override
// that matched nothing (lintian names those unused or mismatched). Overridden
// tags are left out of the report, as --fail-on would count them.
void ExpectLintianClean(const std::string& deb) {
    int status = 0;
    const std::string report =
        test::Shell("lintian --fail-on error,warning --display-info " + test::Quote(deb) + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << report;
    for (const std::string& line : test::SplitLines(report)) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
        EXPECT_EQ(line.find("unused-override"), std::string::npos) << line;
        EXPECT_EQ(line.find("mismatched-override"), std::string::npos) << line;
    }
    ExpectEveryOverrideExplained(ReadText(kOverridesSource));
}

// man --warnings makes groff report every warning (-ww) on standard error.
void ExpectRendersWithoutWarnings(const std::string& page, const std::string& name_line) {
    int status = 0;
    const std::string warnings =
        test::Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + test::Quote(page) + " 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 0) << page;
    EXPECT_EQ(warnings, "") << page;
    const std::string text = test::Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + test::Quote(page) + " 2>/dev/null");
    EXPECT_NE(text.find(name_line), std::string::npos) << text;
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"})
        EXPECT_NE(text.find(section), std::string::npos) << page << " has no " << section;
}

// One package serves both checks: each build of it runs the install step of
// the Release tree, which must not run beside another one.
TEST(DebianPackage, IsLintianCleanAndCarriesTheManualPagesThatCMakeInstalls) {
    ASSERT_TRUE(test::HaveTool("lintian"));
    ASSERT_TRUE(test::HaveTool("man"));
    test::TempDir packages, root, prefix;
    const std::string deb = test::BuildPackage(packages);
    ASSERT_FALSE(deb.empty());
    {
        SCOPED_TRACE("lintian");
        ExpectLintianClean(deb);
    }
    test::UnpackPackage(deb, root);
    test::InstallWithCMake(prefix);
    const std::pair<const char*, const char*> pages[] = {
        {"inkstamp", "inkstamp - write a tag with a cover picture into an audio file"},
        {"lumafetch", "lumafetch - extract the cover picture embedded in an audio file"},
    };
    for (const auto& [name, name_line] : pages) {
        SCOPED_TRACE(name);
        const std::string file = std::string("/share/man/man1/") + name + ".1.gz";
        const std::string packaged = root / ("usr" + file);
        const std::string installed = prefix.Path() + file;
        EXPECT_EQ(test::ReadFileBytes(packaged), test::ReadFileBytes(installed));
        const std::string source = std::string(SOURCE_DIR) + "/man/" + name + ".1";
        EXPECT_TRUE(test::Shell("gzip -dc " + test::Quote(packaged)) == ReadText(source))
            << packaged << " does not hold " << source << " (is the Release tree built?)";
        ExpectRendersWithoutWarnings(packaged, name_line);
    }
}

}  // namespace
