// Console lines on Windows: a console window is given UTF-16, so that it
// shows every character whatever its code page; output redirected to a file
// or a pipe gets the UTF-8 bytes of each line, ended by CR LF. The lines are
// written by a helper program that takes them as its (UTF-16) arguments.
#define NTDDI_VERSION 0x0A000006  // the pseudo console
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "WindowsTestSupport.h"

namespace {

// Characters of Latin-1, of code page 1252 alone, of Cyrillic and beyond the
// basic plane, then an empty line.
const std::wstring kLines[] = {L"caf\u00E9 \u20AC \u0439 \U0001F3B5", L"", L"plain"};
const std::string kLinesUtf8[] = {"caf\xC3\xA9 \xE2\x82\xAC \xD0\xB9 \xF0\x9F\x8E\xB5", "", "plain"};

std::wstring HelperCommand(const std::wstring& options) {
    std::wstring command =
        L"\"" + (wintest::TestProgramFolder() / L"WriteConsoleLines.exe").wstring() + L"\"" + options;
    for (const std::wstring& line : kLines) command += L" \"" + line + L"\"";
    return command;
}

SECURITY_ATTRIBUTES Inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

std::string ToFile(const wintest::TScratchFolder& scratch) {
    SECURITY_ATTRIBUTES inheritable = Inheritable();
    const auto path = scratch / L"out.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    EXPECT_EQ(wintest::RunProgram(HelperCommand(L""), startup, 0, true), 0u);
    CloseHandle(file);
    const auto bytes = wintest::ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::string ToPipe(const wintest::TScratchFolder&) {
    SECURITY_ATTRIBUTES inheritable = Inheritable();
    HANDLE reading = nullptr, writing = nullptr;
    EXPECT_TRUE(CreatePipe(&reading, &writing, &inheritable, 1 << 16));
    SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writing;
    EXPECT_EQ(wintest::RunProgram(HelperCommand(L""), startup, 0, true), 0u);
    CloseHandle(writing);
    std::string out;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(reading, buffer, sizeof buffer, &read, nullptr) && read > 0) out.append(buffer, read);
    CloseHandle(reading);
    return out;
}

TEST(ConsoleOutput, RedirectedLinesAreUtf8EndedByCrLf) {
    std::string expected;
    for (const std::string& line : kLinesUtf8) expected += line + "\r\n";
    const struct {
        const char* name;
        std::function<std::string(const wintest::TScratchFolder&)> run;
    } redirections[] = {{"file", ToFile}, {"pipe", ToPipe}};
    for (const auto& redirection : redirections) {
        wintest::TScratchFolder scratch(L"console");
        EXPECT_EQ(redirection.run(scratch), expected) << redirection.name;
    }
}

TEST(ConsoleOutput, AConsoleWindowShowsEveryCharacter) {
    // A pseudo console stands in for the console window; the helper reads
    // back what the console shows on the rows it wrote.
    wintest::TScratchFolder scratch(L"console");
    HANDLE input_reading = nullptr, input_writing = nullptr, output_reading = nullptr, output_writing = nullptr;
    ASSERT_TRUE(CreatePipe(&input_reading, &input_writing, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&output_reading, &output_writing, nullptr, 0));
    HPCON console = nullptr;
    ASSERT_EQ(CreatePseudoConsole(COORD{120, 25}, input_reading, output_writing, 0, &console), S_OK);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    ASSERT_TRUE(InitializeProcThreadAttributeList(list, 1, 0, &size));
    ASSERT_TRUE(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                                          nullptr, nullptr));
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    const auto shown = scratch / L"shown.txt";
    const DWORD code = wintest::RunProgram(HelperCommand(L" --read-back \"" + shown.wstring() + L"\""),
                                           startup.StartupInfo, EXTENDED_STARTUPINFO_PRESENT, false, output_reading);
    CloseHandle(output_reading);
    ClosePseudoConsole(console);
    DeleteProcThreadAttributeList(list);
    for (HANDLE pipe : {input_reading, input_writing, output_writing}) CloseHandle(pipe);

    const auto bytes = wintest::ReadBytes(shown);
    std::string expected;
    for (const std::string& line : kLinesUtf8) expected += line + "\n";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    EXPECT_EQ(code, 0u);
}

}  // namespace
