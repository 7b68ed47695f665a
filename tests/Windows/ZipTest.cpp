// The release zip of the Windows build unpacks into one folder that holds
// both programs (stripped, with their manifest), MediaInfo.dll, the README
// and the licence texts, and the programs run from there with nothing else
// installed: every DLL they load is in that folder or is part of Windows
// (Wine standing in for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "WineSession.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The zip of the Windows build: inkstamp-VERSION-win64.zip.
std::string FindZip() {
    for (const auto& entry : fs::directory_iterator(WINDOWS_BUILD_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("inkstamp-", 0) == 0 && name.size() > 10 && name.ends_with("-win64.zip")) return entry.path();
    }
    return {};
}

// The lower-cased names of the DLLs that a program or library imports.
std::vector<std::string> ImportedDlls(const std::string& path) {
    std::vector<std::string> names;
    for (const std::string& line :
         test::SplitLines(test::Shell("x86_64-w64-mingw32-objdump -p " + test::Quote(path)))) {
        const auto at = line.find("DLL Name: ");
        if (at != std::string::npos) names.push_back(Lower(line.substr(at + 10)));
    }
    return names;
}

std::set<std::string> LowerNames(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& name : test::FileNames(folder)) names.insert(Lower(name));
    return names;
}

TEST(Zip, UnpacksIntoAFolderWhoseProgramsRunFromThere) {
    const std::string zip = FindZip();
    ASSERT_FALSE(zip.empty()) << "no inkstamp-*-win64.zip in " << WINDOWS_BUILD_DIR << " (make windows)";
    test::TempDir dir;
    test::MustRun("cd " + test::Quote(dir.Path()) + " && unzip -q " + test::Quote(zip));
    // One folder, or the files at the top.
    const auto top = test::FileNames(dir.Path());
    const std::string folder =
        top.size() == 1 && fs::is_directory(dir / *top.begin()) ? dir / *top.begin() : dir.Path();

    const auto names = LowerNames(folder);
    for (const char* wanted : {"inkstamp.exe", "lumafetch.exe", "mediainfo.dll"})
        EXPECT_TRUE(names.count(wanted)) << wanted << " is not in the zip";
    // The licences of what is linked in: the MediaInfo library's parts,
    // zlib, and the MinGW run-time (libgcc and libstdc++ under the GPL's
    // run-time exception, winpthreads).
    for (const char* part : {"readme", "mediainfo", "zenlib", "zlib", "gcc-runtime", "gpl-3", "winpthreads"}) {
        const bool found = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return name.find(part) != std::string::npos && !name.ends_with(".dll") && !name.ends_with(".exe");
        });
        EXPECT_TRUE(found) << "no text file for " << part << " in the zip";
    }

    // The path of a file of the folder by its lower-cased name.
    const auto path_of = [&](const std::string& lower) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (Lower(entry.path().filename().string()) == lower) return entry.path().string();
        return std::string();
    };

    // Windows' own DLLs are those in the Wine prefix's system folder.
    const auto system = LowerNames(std::string(WINE_PREFIX_DIR) + "/drive_c/windows/system32");
    ASSERT_TRUE(system.count("kernel32.dll"));
    for (const char* binary : {"inkstamp.exe", "lumafetch.exe", "mediainfo.dll"}) {
        if (path_of(binary).empty()) continue;
        for (const std::string& dll : ImportedDlls(path_of(binary)))
            EXPECT_TRUE(system.count(dll) || names.count(dll)) << binary << " needs " << dll;
    }

    // Both programs are stripped, and carry their manifest (paths beyond
    // MAX_PATH, run as the user who starts them).
    for (const char* program : {"inkstamp.exe", "lumafetch.exe"}) {
        SCOPED_TRACE(program);
        const std::string symbols = test::Shell("x86_64-w64-mingw32-objdump -t " + test::Quote(path_of(program)));
        EXPECT_NE(symbols.find("no symbols"), std::string::npos) << symbols.substr(0, 400);
        const std::string sections = test::Shell("x86_64-w64-mingw32-objdump -h " + test::Quote(path_of(program)));
        EXPECT_EQ(sections.find(".debug"), std::string::npos) << sections;
        const auto bytes = test::ReadFileBytes(path_of(program));
        const std::string text(bytes.begin(), bytes.end());
        for (const char* setting : {">true</longPathAware>", "<requestedExecutionLevel level=\"asInvoker\"",
                                    "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"})
            EXPECT_NE(text.find(setting), std::string::npos) << setting;
        EXPECT_EQ(text.find("activeCodePage"), std::string::npos) << "the ANSI code page is the system's";
    }

    // Both programs run from the folder: inkstamp tags a file with a cover,
    // and lumafetch, with the MediaInfo.dll beside it, takes the cover out.
    test::TempDir work;
    test::CopyFile(test::SamplePath("sample.flac"), work / "song.flac");
    const std::string tags = test::WriteTagsFile(
        work / "t.ini", "flac",
        {{"Title", "From the zip"}, {"Cover", wintest::WindowsPath(test::SamplePath("cover.jpg"))}});
    const auto tagged = wintest::RunUnderWine(path_of("inkstamp.exe"),
                                              {wintest::WindowsPath(tags), wintest::WindowsPath(work / "song.flac")});
    ASSERT_EQ(tagged.exit_code, 0) << (tagged.lines.empty() ? tagged.err : tagged.lines.back());
    const auto fetched = wintest::RunUnderWine(path_of("lumafetch.exe"), {"x", wintest::WindowsPath(work / "song.flac"),
                                                                          wintest::WindowsPath(work / "cover")});
    EXPECT_EQ(fetched.exit_code, 0);
    EXPECT_TRUE(test::ReadFileBytes(work / "cover.jpg") == test::ReadFileBytes(test::SamplePath("cover.jpg")))
        << (fetched.lines.empty() ? fetched.err : fetched.lines.back());
}

}  // namespace
