// The 8-bit character sets of Linux, converted through iconv, and the one
// the user's locale names.
#include "Platform/TextEncoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A character set converted through iconv.
class CharsetEncoding : public TEncoding {
public:
    explicit CharsetEncoding(std::string name) : name_(std::move(name)) {}
    std::vector<std::uint8_t> GetBytes(std::string_view text) const override {
        std::vector<std::uint8_t> out;
        iconv_t cd = iconv_open(name_.c_str(), "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) return out;
        // One character at a time, so an unmappable one becomes '?'.
        for (char32_t c : Utf8ToCodePoints(text)) {
            std::string one;
            AppendUtf8(one, c);
            char buffer[16];
            char* in = one.data();
            std::size_t in_left = one.size();
            char* put = buffer;
            std::size_t out_left = sizeof buffer;
            if (iconv(cd, &in, &in_left, &put, &out_left) == static_cast<std::size_t>(-1)) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                out.push_back('?');
            } else {
                out.insert(out.end(), buffer, put);
            }
        }
        iconv_close(cd);
        return out;
    }
    std::string GetString(const std::uint8_t* bytes, std::size_t count) const override {
        std::string out;
        iconv_t cd = iconv_open("UTF-8", name_.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return out;
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        std::size_t in_left = count;
        char buffer[4096];
        while (in_left > 0) {
            char* put = buffer;
            std::size_t out_left = sizeof buffer;
            const std::size_t r = iconv(cd, &in, &in_left, &put, &out_left);
            out.append(buffer, put);
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                AppendUtf8(out, kReplacement);  // an undecodable byte
                ++in;
                --in_left;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        iconv_close(cd);
        return out;
    }
    std::vector<std::uint8_t> GetPreamble() const override { return {}; }

private:
    std::string name_;
};

// Whether the locale's name alone shows that its character set is taken as
// UTF-8: the C and POSIX locales (also when nothing is set) and names whose
// codeset part is UTF-8. Those runs load no locale data.
bool LocaleNameMeansUtf8() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name && *name) break;
    }
    const std::string text = name ? name : "";
    if (text.empty() || text == "C" || text == "POSIX") return true;
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) return false;
    std::string codeset = LowerAscii(text.substr(dot + 1, text.find('@', dot) - dot - 1));
    std::erase(codeset, '-');
    return codeset == "utf8";
}

const TEncoding& MakeDefault() {
    if (LocaleNameMeansUtf8()) return TEncoding::UTF8();
    std::string charset = "UTF-8";
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        // The locale is made current for the query: in a statically linked
        // program, nl_langinfo_l answers from the current locale whatever
        // object it is given.
        const locale_t previous = uselocale(loc);
        charset = nl_langinfo(CODESET);
        uselocale(previous);
        freelocale(loc);
    }
    const std::string lower = LowerAscii(charset);
    if (lower == "ansi_x3.4-1968" || lower == "us-ascii" || lower == "ascii" || lower == "utf-8" || lower == "utf8")
        return TEncoding::UTF8();
    iconv_t probe = iconv_open("UTF-8", charset.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1)) return TEncoding::UTF8();
    iconv_close(probe);
    static const CharsetEncoding encoding(charset);
    return encoding;
}

}  // namespace

const TEncoding& TEncoding::Default() {
    static const TEncoding& instance = MakeDefault();
    return instance;
}

std::unique_ptr<TEncoding> TEncoding::ForCharset(const std::string& name) {
    return std::make_unique<CharsetEncoding>(name);
}

}  // namespace Platform
