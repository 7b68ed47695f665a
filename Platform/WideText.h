// UTF-8 (the text of every string inside the programs) to and from the C
// library's wide text, wchar_t: UTF-16 on Windows, whose interfaces take it
// and where characters above U+FFFF travel as surrogate pairs; UTF-32 on
// Linux. On Windows a lone surrogate or a broken UTF-8 sequence becomes
// U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// A file path in the wide text that the system's file calls take. On
// Windows, a path whose full form has kLongPathFrom characters or more is
// given in its long form ("\\?\C:\...", "\\?\UNC\server\share\..."), which
// MAX_PATH does not limit; a shorter one, a device path and one already in
// a long form stay as they are. On Linux, the same text.
std::wstring WideSystemPath(const std::string& path);

}  // namespace Platform
