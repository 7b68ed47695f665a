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

}  // namespace Platform
