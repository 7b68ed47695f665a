#include "HeldFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "WineSession.h"

namespace wintest {

namespace {

// A holder that ended without a word never ran: Wine now and then fails to
// start a program under load (it prints nothing, not even the usage line).
constexpr int kStartTries = 3;

}  // namespace

THeldFile::THeldFile(const std::string& path, const std::string& access, const std::string& sharing) {
    std::string said;
    for (int attempt = 1; attempt <= kStartTries; ++attempt) {
        said = Start(path, access, sharing);
        if (said.find("held") != std::string::npos) return;
        Stop();
        if (!said.empty()) break;  // it ran, and could not open the file
        std::cout << "FileHolder said nothing (try " << attempt << " of " << kStartTries << "): started again\n";
    }
    ADD_FAILURE() << "FileHolder could not open " << path << ": " << said;
}

std::string THeldFile::Start(const std::string& path, const std::string& access, const std::string& sharing) {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return "no pipe";
    const std::string holder = WindowsBuildFile("FileHolder.exe");
    const std::string windows_path = WindowsPath(path);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        close(input[1]);
        close(output[0]);
        execl("/usr/bin/wine", "wine", holder.c_str(), windows_path.c_str(), access.c_str(), sharing.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    to_holder_ = input[1];
    // The holder says "held" once the file is open; nothing when it fails.
    std::string said;
    char c;
    while (said.find("held") == std::string::npos && read(output[0], &c, 1) == 1) said += c;
    close(output[0]);
    return said;
}

void THeldFile::Stop() {
    if (to_holder_ >= 0) close(to_holder_);
    to_holder_ = -1;
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

THeldFile::~THeldFile() { Stop(); }

}  // namespace wintest
