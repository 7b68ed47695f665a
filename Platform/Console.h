// Console output: one line at a time on standard output. Lines are UTF-8
// text; on Linux they go out as those bytes, ended by LF. On Windows a line
// shown in a console window is handed over as UTF-16, so that every
// character is readable whatever the console's code page; output redirected
// to a file or a pipe gets the line's UTF-8 bytes, ended by CR LF.
#pragma once

#include <string>

namespace Platform {

void WriteLine(const std::string& line);
void FlushConsole();

}  // namespace Platform
