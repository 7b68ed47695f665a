// Both programs as they are installed: by `cmake --install` into a prefix,
// and from the Debian package that CPack makes, unpacked into a root. In
// each, inkstamp writes a tag with a cover and lumafetch (found through its
// link in bin/) loads MediaInfo from its own folder and extracts that cover.
#include <gtest/gtest.h>

#include <filesystem>

#include "Install/ReleaseInstalls.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// Tags a copy of the FLAC sample with the installed inkstamp and extracts its
// cover with the installed lumafetch.
void WriteAndExtract(const std::string& bin, const test::TempDir& work) {
    const std::string audio = work / "sample.flac";
    test::CopyFile(test::SamplePath("sample.flac"), audio);
    const std::string tags = test::WriteTagsFile(work / "flac.ini", "flac",
                                                 {{"Title", "Installed"}, {"Cover", test::SamplePath("cover.jpg")}});

    const auto written = test::RunProgram(bin + "/inkstamp", {tags, audio});
    ASSERT_EQ(written.exit_code, 0) << (written.lines.empty() ? written.err : written.lines.back());
    const std::string read =
        test::Shell("/usr/bin/python3 " + test::Quote(test::ToolPath("show_tags.py")) + " " + test::Quote(audio));
    EXPECT_NE(read.find("flac\tTITLE\tInstalled\n"), std::string::npos) << read;

    const auto extracted = test::RunProgram(bin + "/lumafetch", {"x", audio, work / "cover"});
    ASSERT_EQ(extracted.exit_code, 0) << (extracted.lines.empty() ? extracted.err : extracted.lines.back());
    EXPECT_EQ(test::ReadFileBytes(work / "cover.jpg"), test::ReadFileBytes(test::SamplePath("cover.jpg")));
}

// Both ways run in one test: each builds from the same Release tree, and
// CPack's install step must not run beside another one.
// The programs are stripped in both, and the same bytes.
TEST(InstalledPrograms, WriteATagAndExtractItsCover) {
    test::TempDir prefix, root;
    {
        SCOPED_TRACE("cmake --install into a prefix");
        test::TempDir work;
        test::InstallWithCMake(prefix);
        EXPECT_TRUE(std::filesystem::is_symlink(prefix / "bin/lumafetch"));
        WriteAndExtract(prefix / "bin", work);
    }
    {
        SCOPED_TRACE("Debian package");
        test::TempDir packages, work;
        const std::string deb = test::BuildPackage(packages);
        ASSERT_FALSE(deb.empty());
        const std::string depends = test::Shell("dpkg-deb -f " + test::Quote(deb) + " Depends");
        EXPECT_NE(depends.find("libmediainfo0v5"), std::string::npos) << depends;
        test::UnpackPackage(deb, root);
        WriteAndExtract(root / "usr/bin", work);
    }
    for (const char* program : {"bin/inkstamp", "libexec/inkstamp/lumafetch"}) {
        SCOPED_TRACE(program);
        const std::string installed = prefix / program;
        const std::string sections = test::Shell("readelf -S -W " + test::Quote(installed));
        EXPECT_EQ(sections.find(".symtab"), std::string::npos) << "not stripped";
        EXPECT_EQ(sections.find(".debug_"), std::string::npos) << "not stripped";
        EXPECT_TRUE(test::ReadFileBytes(installed) == test::ReadFileBytes(root / ("usr/" + std::string(program))))
            << "the package holds other bytes than cmake --install";
    }
}

}  // namespace
