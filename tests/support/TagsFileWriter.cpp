/*
 * Builds the whole text in memory, writes it at once and hands the path back, so that a call can
 * stand inside an argument list.
 */
#include "support/TagsFileWriter.h"

#include "support/TestSupport.h"

namespace test {

namespace {

std::string TagsFileText(const std::string& type, const TagValues& values, TagsFileMark mark) {
    std::string text = mark == TagsFileMark::Utf8 ? "\xEF\xBB\xBF" : "";
    text += "[taginfo]\ntype=" + type + "\n";
    if (!values.empty()) text += "[tag]\n";
    // Nothing is escaped or merged: {A,1} and {A,2} give the lines A=1 and A=2.
    for (const auto& [key, value] : values) text += key + "=" + value + "\n";
    return text;
}

}  // namespace

std::string WriteTagsFile(const std::string& path, const std::string& type, const TagValues& values,
                          TagsFileMark mark) {
    WriteFileText(path, TagsFileText(type, values, mark));
    return path;
}

}  // namespace test
