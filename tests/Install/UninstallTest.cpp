// `cmake --install` writes install_manifest.txt into the Release tree: one
// installed file a line, under the prefix and without DESTDIR (as CMake
// lists its own files), so that the README's `xargs rm <` of that list
// takes away exactly what was installed, links included.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "Install/ReleaseInstalls.h"
#include "support/TestSupport.h"

namespace {

// Every entry under folder that is not a folder (files and links), as paths
// below it ("/bin/inkstamp").
std::set<std::string> InstalledFiles(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_symlink() || !entry.is_directory()) files.insert(entry.path().string().substr(folder.size()));
    return files;
}

std::set<std::string> ManifestLines() {
    const std::string text = test::Shell("cat " + test::Quote(test::kReleaseDir + "/install_manifest.txt"));
    const auto lines = test::SplitLines(text);
    return {lines.begin(), lines.end()};
}

TEST(Uninstall, TheManifestListsEveryInstalledFileUnderThePrefix) {
    {
        SCOPED_TRACE("into a prefix, removed with the README's command");
        test::TempDir prefix;
        test::InstallWithCMake(prefix);
        std::set<std::string> expected;
        for (const auto& file : InstalledFiles(prefix.Path())) expected.insert(prefix.Path() + file);
        EXPECT_EQ(ManifestLines(), expected);
        int status = -1;
        test::Shell("xargs rm < " + test::Quote(test::kReleaseDir + "/install_manifest.txt") + " 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(InstalledFiles(prefix.Path()), std::set<std::string>{});
    }
    {
        SCOPED_TRACE("with DESTDIR, as a package build installs");
        test::TempDir root;
        const std::string prefix = "/opt/inkstamp";
        test::MustRun("DESTDIR=" + test::Quote(root.Path()) + " " + test::Quote(CMAKE_COMMAND) + " --install " +
                      test::Quote(test::kReleaseDir) + " --prefix " + prefix + " >/dev/null");
        std::set<std::string> expected = InstalledFiles(root.Path());
        EXPECT_EQ(ManifestLines(), expected);
        EXPECT_TRUE(expected.count(prefix + "/libexec/inkstamp/libmediainfo.so.0")) << "no link to MediaInfo";
    }
}

}  // namespace
