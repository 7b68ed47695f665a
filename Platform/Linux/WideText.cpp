#include "Platform/WideText.h"

#include "Platform/TextEncoding.h"

namespace Platform {

// wchar_t is 32 bits wide here: one character per unit.
std::wstring WideFromUtf8(std::string_view text) {
    const std::u32string points = Utf8ToCodePoints(text);
    return std::wstring(points.begin(), points.end());
}

std::string Utf8FromWide(std::wstring_view text) { return CodePointsToUtf8(std::u32string(text.begin(), text.end())); }

std::wstring WideSystemPath(const std::string& path) { return WideFromUtf8(path); }

}  // namespace Platform
