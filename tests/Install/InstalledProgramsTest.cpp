// Both programs as they are installed: by `cmake --install` into a prefix,
// and from the Debian package that CPack makes, unpacked into a root. In
// each, inkstamp writes a tag with a cover and lumafetch (found through its
// link in bin/) loads MediaInfo from its own folder and extracts that cover.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

const std::string kReleaseDir = RELEASE_DIR;

// Tags a copy of the FLAC sample with the installed inkstamp and extracts its
// cover with the installed lumafetch.
void WriteAndExtract(const std::string& bin, const test::TempDir& work) {
    const std::string audio = work / "sample.flac";
    test::CopyFile(test::SamplePath("sample.flac"), audio);
    const std::string tags = test::WriteTagsFile(work / "flac.ini", "flac",
                                                 {{"Title", "Installed"}, {"Cover", test::SamplePath("cover.jpg")}});

    const auto written = test::RunProgram(bin + "/inkstamp", {tags, audio});
    ASSERT_EQ(written.exit_code, 0) << (written.lines.empty() ? written.err : written.lines.back());
    const std::string read = test::Shell("/usr/bin/python3 " + test::Quote(test::ToolPath("show_tags.py")) + " " +
                                         test::Quote(audio));
    EXPECT_NE(read.find("flac\tTITLE\tInstalled\n"), std::string::npos) << read;

    const auto extracted = test::RunProgram(bin + "/lumafetch", {"x", audio, work / "cover"});
    ASSERT_EQ(extracted.exit_code, 0) << (extracted.lines.empty() ? extracted.err : extracted.lines.back());
    EXPECT_EQ(test::ReadFileBytes(work / "cover.jpg"), test::ReadFileBytes(test::SamplePath("cover.jpg")));
}

// Both ways run in one test: each builds from the same Release tree, and
// CPack's install step must not run beside another one.
TEST(InstalledPrograms, WriteATagAndExtractItsCover) {
    {
        SCOPED_TRACE("cmake --install into a prefix");
        test::TempDir prefix, work;
        test::MustRun(test::Quote(CMAKE_COMMAND) + " --install " + test::Quote(kReleaseDir) + " --prefix " +
                      test::Quote(prefix.Path()));
        EXPECT_TRUE(std::filesystem::is_symlink(prefix / "bin/lumafetch"));
        WriteAndExtract(prefix / "bin", work);
    }
    {
        SCOPED_TRACE("Debian package");
        test::TempDir packages, root, work;
        test::MustRun("cd " + test::Quote(packages.Path()) + " && " + test::Quote(CPACK_COMMAND) + " -G DEB --config " +
                      test::Quote(kReleaseDir + "/CPackConfig.cmake"));
        const std::string deb = test::Shell("ls " + test::Quote(packages.Path()) + "/inkstamp_*.deb | head -n 1");
        ASSERT_FALSE(deb.empty()) << test::Shell("ls -R " + test::Quote(packages.Path()));
        const std::string path = deb.substr(0, deb.size() - 1);
        const std::string depends = test::Shell("dpkg-deb -f " + test::Quote(path) + " Depends");
        EXPECT_NE(depends.find("libmediainfo0v5"), std::string::npos) << depends;
        test::MustRun("dpkg-deb -x " + test::Quote(path) + " " + test::Quote(root.Path()));
        WriteAndExtract(root / "usr/bin", work);
    }
}

}  // namespace
