// lumafetch's binding to MediaInfo.dll on Windows, against a stand-in library
// that logs its calls: wide text is UTF-16 both ways, so a path with a
// character beyond the basic plane reaches the library as its surrogate
// pair, and such pairs in the library's answer become the right UTF-8.
//
// The library stays loaded for the rest of the process once a load has
// succeeded, so the test of a load that fails comes first.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "Platform/WideText.h"
#include "WindowsTestSupport.h"
#include "lumafetch/MediaInfoDll.h"

namespace {

std::wstring LoggedCalls(const std::filesystem::path& log) {
    const auto bytes = wintest::ReadBytes(log);
    std::wstring text(bytes.size() / 2, L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return text;
}

TEST(MediaInfoBinding, OnlyTheFileAtTheGivenPathIsLoaded) {
    wintest::TScratchFolder scratch(L"mediainfo");
    std::filesystem::copy_file(wintest::TestProgramFolder() / L"FakeMediaInfo.dll", scratch / L"MediaInfo.dll");
    EXPECT_FALSE(Lumafetch::BindMediaInfo(wintest::Utf8(scratch / L"missing") + "\\MediaInfo.dll"));
    // The current folder holds one, but a bare name is not searched for.
    const wintest::TCurrentFolder current(scratch.Path());
    EXPECT_FALSE(Lumafetch::BindMediaInfo("MediaInfo.dll"));
    EXPECT_FALSE(Lumafetch::CoverQueryBound());
}

TEST(MediaInfoBinding, WideTextCrossesAsUtf16BothWays) {
    // A loaded library stays until the process ends, so it is copied into a
    // folder beside the test program rather than a scratch folder.
    const auto folder = wintest::TestProgramFolder() / L"binding \u00E9 \U0001F3B5";
    std::filesystem::create_directories(folder);
    const auto library = folder / L"MediaInfo.dll";
    ASSERT_TRUE(CopyFileW((wintest::TestProgramFolder() / L"FakeMediaInfo.dll").c_str(), library.c_str(), FALSE));
    wintest::TScratchFolder scratch(L"mediainfo");
    ASSERT_TRUE(Lumafetch::BindMediaInfo(wintest::Utf8(library)));
    ASSERT_TRUE(Lumafetch::CoverQueryBound());

    const auto audio = scratch / L"S\u00F6rce \u20AC \U0001F3B5.mp3";
    { std::ofstream(audio) << "not really audio"; }
    const auto log = scratch / L"calls.log";
    SetEnvironmentVariableW(L"FAKE_MEDIAINFO_LOG", log.c_str());
    // An answer with a pair, a lone high surrogate and a character after it.
    SetEnvironmentVariableW(L"FAKE_MEDIAINFO_COVER", L"/9j/\U0001F3B5\u00E9 \xD83C!");
    const std::string cover = Lumafetch::GetCoverData(wintest::Utf8(audio));
    SetEnvironmentVariableW(L"FAKE_MEDIAINFO_COVER", nullptr);
    SetEnvironmentVariableW(L"FAKE_MEDIAINFO_LOG", nullptr);

    EXPECT_EQ(cover, "/9j/\xF0\x9F\x8E\xB5\xC3\xA9 \xEF\xBF\xBD!");
    EXPECT_EQ(LoggedCalls(log), L"New\nOption Cover_Data\nOpen " + audio.wstring() +
                                    L"\nOption Complete\nGet Cover_Data\nClose\nDelete\n");
}

}  // namespace
