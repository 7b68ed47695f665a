/*
 * Drives CMake, CPack and dpkg-deb through the shell, so the tests can look at a real installed
 * tree; the path that BuildPackage returns is what UnpackPackage takes.
 */
#include "Install/ReleaseInstalls.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace test {

void InstallWithCMake(const TempDir& prefix) {
    MustRun(Quote(CMAKE_COMMAND) + " --install " + Quote(kReleaseDir) + " --prefix " + Quote(prefix.Path()));
}

std::string BuildPackage(const TempDir& packages) {
    MustRun("cd " + Quote(packages.Path()) + " && " + Quote(CPACK_COMMAND) + " -G DEB --config " +
            Quote(kReleaseDir + "/CPackConfig.cmake"));
    const std::string deb = Shell("ls " + Quote(packages.Path()) + "/inkstamp_*.deb 2>/dev/null | head -n 1");
    EXPECT_FALSE(deb.empty()) << Shell("ls -R " + Quote(packages.Path()));
    // ls ends the path with a newline, which would otherwise end up inside the quoted file name.
    return deb.empty() ? deb : deb.substr(0, deb.size() - 1);
}

void UnpackPackage(const std::string& deb, const TempDir& root) {
    MustRun("dpkg-deb -x " + Quote(deb) + " " + Quote(root.Path()));
    // The build tree's link beside lumafetch names the system's library.
    const std::filesystem::path library = std::filesystem::read_symlink(kReleaseDir + "/lumafetch/libmediainfo.so.0");
    // Joined as text, because path's operator/ drops the left side when the right side is
    // absolute.
    const std::filesystem::path in_root = root.Path() + library.string();
    std::filesystem::create_directories(in_root.parent_path());
    std::filesystem::create_symlink(library, in_root);
}

}  // namespace test
