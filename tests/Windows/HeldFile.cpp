#include "HeldFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "WineSession.h"

namespace wintest {

THeldFile::THeldFile(const std::string& path, const std::string& access, const std::string& sharing) {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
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
    EXPECT_NE(said.find("held"), std::string::npos) << "FileHolder could not open " << path << ": " << said;
}

THeldFile::~THeldFile() {
    if (to_holder_ >= 0) close(to_holder_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

}  // namespace wintest
