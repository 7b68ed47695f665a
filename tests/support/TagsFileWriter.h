// Tags files for runs of inkstamp: a [taginfo] section with the tag kind,
// then a [tag] section with one Key=value line per value, in order.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test {

using TagValues = std::vector<std::pair<std::string, std::string>>;

enum class TagsFileMark { None, Utf8 };

// Writes a tags file to path (replacing what is there) and returns path.
// Without values there is no [tag] section; with TagsFileMark::Utf8 the file
// begins with the UTF-8 byte-order mark. Lines end with LF.
std::string WriteTagsFile(const std::string& path, const std::string& type, const TagValues& values = {},
                          TagsFileMark mark = TagsFileMark::None);

}  // namespace test
