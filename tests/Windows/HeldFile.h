// A file held open by another Windows process under Wine (FileHolder.exe of
// tests/Windows/tools) for as long as the object lives.
#pragma once

#include <string>
#include <sys/types.h>

namespace wintest {

class THeldFile {
public:
    // access "r" or "rw"; sharing: what others may do meanwhile, any of
    // "r", "w", "d", or "-" for nothing. Returns once the file is open; the
    // test fails when it cannot be opened. A holder that Wine did not start
    // (it said nothing) is started again, up to three times.
    THeldFile(const std::string& path, const std::string& access, const std::string& sharing);
    // Lets the holder close the file and end, and waits for it.
    ~THeldFile();
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;

private:
    // Starts the holder and returns what it said ("held" once the file is
    // open); Stop lets it end and waits for it.
    std::string Start(const std::string& path, const std::string& access, const std::string& sharing);
    void Stop();

    pid_t pid_ = -1;
    int to_holder_ = -1;
};

}  // namespace wintest
