// Console output: one UTF-8 line at a time on standard output.
#pragma once

#include <string>

namespace Platform {

void WriteLine(const std::string& line);
void FlushConsole();

}  // namespace Platform
