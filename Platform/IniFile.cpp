/*
 * Turns the bytes of an INI file into text and answers lookups in it. DecodeTextFile makes the
 * string that a caller can hand to TIniText, whose constructor walks it once and fills sections_.
 * ReadString then searches that list in file order through Find. Nothing here changes sections_
 * after construction, so one read does not affect another.
 */
#include "IniFile.h"

#include "TextEncoding.h"

namespace Platform {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

TIniText::TIniText(std::string_view text) {
    Section* current = nullptr;
    std::vector<std::string> seen;  // lower-cased names of sections met so far
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        // CR LF counts as one line end: in "a\r\nb" end is 1, start becomes 2 and then 3, the
        // index of 'b'.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;

        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string name(Trim(line.substr(1, line.size() - 2)));
            const std::string lower = LowerAscii(name);
            bool repeated = false;
            for (const auto& s : seen) repeated = repeated || s == lower;
            if (repeated) {
                current = nullptr;  // a repeated section adds nothing
            } else {
                seen.push_back(lower);
                sections_.push_back({name, {}});
                // Taken anew after each push_back, which may move the sections and leave an older
                // pointer dangling.
                current = &sections_.back();
            }
            continue;
        }
        if (!current) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The first '=' splits the line, so "a=b=c" gives the name "a" and the value "b=c".
        current->entries.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))));
    }
}

const TIniText::Section* TIniText::Find(std::string_view section) const {
    for (const auto& s : sections_)
        if (SameTextAscii(s.name, section)) return &s;
    return nullptr;
}

// An entry with nothing after its '=' still counts as found: the result is then the empty string,
// not fallback.
std::string TIniText::ReadString(std::string_view section, std::string_view key, const std::string& fallback) const {
    const Section* s = Find(section);
    if (!s) return fallback;
    for (const auto& [name, value] : s->entries)
        if (SameTextAscii(name, key)) return value;
    return fallback;
}

std::string DecodeTextFile(const std::vector<unsigned char>& bytes) {
    const std::size_t n = bytes.size();
    // The size is tested before the bytes are read, so an empty or very short file falls through
    // to the later cases. The mark itself is left out of the result.
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return TEncoding::UTF8().GetString(bytes.data() + 3, n - 3);
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return TEncoding::UTF16LE().GetString(bytes.data() + 2, n - 2);
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return TEncoding::UTF16BE().GetString(bytes.data() + 2, n - 2);
    // Without a mark, well-formed UTF-8 beyond ASCII is UTF-8 (as editors such
    // as Notepad save by default): text in an 8-bit code page with letters
    // beyond ASCII is almost never well-formed UTF-8, so such a file keeps
    // its meaning in the code page.
    if (IsUtf8Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), n)))
        return TEncoding::UTF8().GetString(bytes.data(), n);
    return TEncoding::Default().GetString(bytes.data(), n);
}

}  // namespace Platform
