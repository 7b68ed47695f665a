// The code pages of Windows, converted through MultiByteToWideChar and
// WideCharToMultiByte, and the ANSI code page of the system.
#include <windows.h>

#include <cstdlib>

#include "Platform/TextEncoding.h"
#include "Platform/WideText.h"

namespace Platform {

namespace {

class CodePageEncoding : public TEncoding {
public:
    explicit CodePageEncoding(UINT code_page) : code_page_(code_page) {}
    std::vector<std::uint8_t> GetBytes(std::string_view text) const override {
        if (code_page_ == CP_UTF8) return TEncoding::UTF8().GetBytes(text);
        // One character at a time, so that a character the code page lacks
        // becomes one '?' (also when it is a surrogate pair), and without
        // best fit, so that it does not become a look-alike letter.
        std::vector<std::uint8_t> out;
        for (const char32_t point : Utf8ToCodePoints(text)) {
            std::string one;
            AppendUtf8(one, point);
            const std::wstring wide = WideFromUtf8(one);
            char bytes[8];
            BOOL lacking = FALSE;
            const int units = static_cast<int>(wide.size());
            int count = WideCharToMultiByte(code_page_, WC_NO_BEST_FIT_CHARS, wide.data(), units, bytes, sizeof bytes,
                                            nullptr, &lacking);
            // Code pages that take neither (ISO 2022, the symbol page) answer
            // with an error: those get the plain conversion.
            if (count == 0 && (GetLastError() == ERROR_INVALID_FLAGS || GetLastError() == ERROR_INVALID_PARAMETER))
                count = WideCharToMultiByte(code_page_, 0, wide.data(), units, bytes, sizeof bytes, nullptr, nullptr);
            if (count <= 0 || lacking) out.push_back('?');
            else out.insert(out.end(), bytes, bytes + count);
        }
        return out;
    }
    std::string GetString(const std::uint8_t* bytes, std::size_t count) const override {
        if (count == 0) return {};
        const auto* in = reinterpret_cast<const char*>(bytes);
        const int size = static_cast<int>(count);
        const int length = MultiByteToWideChar(code_page_, 0, in, size, nullptr, 0);
        if (length <= 0) return {};
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(code_page_, 0, in, size, wide.data(), length);
        return Utf8FromWide(wide);
    }
    std::vector<std::uint8_t> GetPreamble() const override { return {}; }

private:
    UINT code_page_;
};

// The code page a character-set name stands for, or 0 for a name not known
// here: "CP1252", "windows-1252", "ISO-8859-1" to "ISO-8859-15", "US-ASCII",
// "KOI8-R", "UTF-8" (letter case and '-' or '_' do not matter).
UINT CodePageOfName(const std::string& name) {
    std::string key = LowerAscii(name);
    std::erase_if(key, [](char c) { return c == '-' || c == '_'; });
    auto number_after = [&](std::string_view prefix) -> UINT {
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return 0;
        const std::string digits = key.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5) return 0;
        return static_cast<UINT>(std::strtoul(digits.c_str(), nullptr, 10));
    };
    if (key == "utf8") return CP_UTF8;
    if (key == "usascii" || key == "ascii") return 20127;
    if (key == "koi8r") return 20866;
    if (key == "koi8u") return 21866;
    if (const UINT part = number_after("iso8859"); part >= 1 && part <= 15) return 28590 + part;
    if (const UINT page = number_after("cp")) return page;
    if (const UINT page = number_after("windows")) return page;
    if (const UINT page = number_after("ibm")) return page;
    return 0;
}

// What a name Windows does not know converts to: nothing, as a converter
// that cannot be opened gives.
class UnknownEncoding : public TEncoding {
public:
    std::vector<std::uint8_t> GetBytes(std::string_view) const override { return {}; }
    std::string GetString(const std::uint8_t*, std::size_t) const override { return {}; }
    std::vector<std::uint8_t> GetPreamble() const override { return {}; }
};

const TEncoding& MakeDefault() {
    const UINT code_page = GetACP();
    if (code_page == CP_UTF8) return TEncoding::UTF8();
    static const CodePageEncoding encoding(code_page);
    return encoding;
}

}  // namespace

const TEncoding& TEncoding::Default() {
    static const TEncoding& instance = MakeDefault();
    return instance;
}

std::unique_ptr<TEncoding> TEncoding::ForCharset(const std::string& name) {
    const UINT code_page = CodePageOfName(name);
    if (code_page == CP_UTF8) return std::make_unique<CodePageEncoding>(CP_UTF8);
    if (code_page == 0 || !IsValidCodePage(code_page)) return std::make_unique<UnknownEncoding>();
    return std::make_unique<CodePageEncoding>(code_page);
}

}  // namespace Platform
