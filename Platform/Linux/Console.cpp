/*
 * Writes lines to buffered standard output; FlushConsole pushes out what is waiting.
 */
#include "Platform/Console.h"

#include <cstdio>

namespace Platform {

void WriteLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void FlushConsole() { std::fflush(stdout); }

}  // namespace Platform
