// An INI-style text reader: sections in brackets, name=value entries.
// Section and key names match without regard to letter case (A-Z); the first
// occurrence of a section, and the first entry of a key within it, wins.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

class TIniText {
public:
    // Parses text that is already decoded. Lines end at CR, LF or CR LF; each
    // line is trimmed of blanks and control characters at both ends; empty
    // lines and lines starting with ';' are skipped; lines before the first
    // section are ignored.
    explicit TIniText(std::string_view text);

    // The value of key in section, or fallback when either is missing.
    std::string ReadString(std::string_view section, std::string_view key, const std::string& fallback = {}) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Section* Find(std::string_view section) const;
    std::vector<Section> sections_;
};

// Decodes the bytes of a text file by its byte-order mark: EF BB BF UTF-8,
// FF FE UTF-16 little-endian, FE FF UTF-16 big-endian; without a mark, UTF-8
// when the bytes are well-formed UTF-8 with a character beyond ASCII, else
// the system's 8-bit code page.
std::string DecodeTextFile(const std::vector<unsigned char>& bytes);

}  // namespace Platform
