/*
 * Builds APEv2 and Lyrics3v2 bytes for the tests and reads tagged files back through outside
 * programs. Build assembles the items first, because the sizes and counts in the records around
 * them are taken from the finished items, unless the RawTag overrides them. The readers go through
 * test::Shell with the path quoted, and their text output is what the tests compare. PictureLine
 * has to match the wording of the script behind MutagenItems exactly.
 */
#include "ApeFixtures.h"

#include <cstdio>

#include "Platform/Endian.h"
#include "support/TestSupport.h"

namespace apetest {

namespace {

// Appends one 32-byte header or footer record: 8 bytes of preamble, four 32-bit fields and a
// 64-bit one, integers little-endian. Build relies on that length when it adds 32.
void Record(Bytes& out, std::uint32_t version, std::uint32_t size, std::uint32_t count, std::uint32_t flags,
            std::uint64_t reserved) {
    const std::string preamble = "APETAGEX";
    out.insert(out.end(), preamble.begin(), preamble.end());
    Platform::PutLE32(out, version);
    Platform::PutLE32(out, size);
    Platform::PutLE32(out, count);
    Platform::PutLE32(out, flags);
    Platform::PutLE64(out, reserved);
}

}  // namespace

Bytes Build(const RawTag& tag) {
    Bytes items;
    for (const RawItem& item : tag.items) {
        // An override changes only the number written; the value's bytes still go in whole.
        Platform::PutLE32(items, item.claimed_size.value_or(static_cast<std::uint32_t>(item.value.size())));
        Platform::PutLE32(items, item.flags);
        items.insert(items.end(), item.key.begin(), item.key.end());
        if (item.key_ends) items.push_back(0);
        items.insert(items.end(), item.value.begin(), item.value.end());
    }
    // The size covers the items and the footer but not the header. Title "Old title" takes
    // 4+4+5+1+9 = 23 bytes and Artist "Kept artist" 26, so the field says 81, while a tag with a
    // header is 113 bytes long.
    const std::uint32_t size = tag.tag_size.value_or(static_cast<std::uint32_t>(items.size() + 32));
    const std::uint32_t count = tag.count.value_or(static_cast<std::uint32_t>(tag.items.size()));
    // An override reaches the footer alone; the header record keeps its fixed flags.
    const std::uint32_t footer_flags = tag.footer_flags.value_or(tag.header ? 0x80000000u : 0u);
    Bytes out;
    if (tag.header) Record(out, tag.version, size, count, 0xA0000000u, tag.reserved);
    out.insert(out.end(), items.begin(), items.end());
    Record(out, tag.version, size, count, footer_flags, tag.reserved);
    return out;
}

std::string PictureValue(const std::string& description, const std::string& image_path) {
    const Bytes image = test::ReadFileBytes(image_path);
    // The NUL is built by length, since a "\0" literal would convert to an empty string and add
    // nothing.
    return description + std::string(1, '\0') + std::string(image.begin(), image.end());
}

Bytes Lyrics3v2Block(const std::string& lyrics) {
    const auto field = [](const std::string& id, const std::string& text) {
        // Five digits and the terminating NUL, so a field's text must stay below 100000 bytes.
        char size[6];
        std::snprintf(size, sizeof size, "%05zu", text.size());
        return id + size + text;
    };
    const std::string body = "LYRICSBEGIN" + field("IND", "10") + field("LYR", lyrics);
    char size[7];
    // Counts from "LYRICSBEGIN" to the end of the fields, without these digits or the end mark: 15
    // bytes of lyrics give 11+10+23 = 44, written "000044".
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return TextBytes(body + size + "LYRICS200");
}

std::vector<std::string> MutagenItems(const std::string& path) {
    // Error output is merged in, so a failing script shows up in the compared lines.
    return test::SplitLines(test::Shell("/usr/bin/python3 " + test::Quote(test::ToolPath("ape_items.py")) + " " +
                                        test::Quote(path) + " 2>&1"));
}

std::string PictureLine(const std::string& key, const std::string& description, const std::string& image_path) {
    return key + "\tbinary desc=" + description + " image size=" + std::to_string(test::FileSize(image_path)) +
           " sha256=" + test::Sha256(image_path);
}

std::vector<std::string> ExiftoolFields(const std::string& path) {
    return test::SplitLines(test::Shell("exiftool -a -S -APE:all " + test::Quote(path)));
}

std::string DecodedPrefixMd5(const std::string& path, std::int64_t count) {
    int status = 0;
    std::string out =
        test::Shell("ffmpeg -nostdin -v error -i " + test::Quote(path) + " -map 0:a -f s16le - | head -c " +
                        std::to_string(count) + " | md5sum | cut -d' ' -f1",
                    &status);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::int64_t DecodedLength(const std::string& path) {
    // stoll stops at the newline after the number, and throws if the output holds no number.
    return std::stoll(test::Shell("ffmpeg -nostdin -v error -i " + test::Quote(path) + " -map 0:a -f s16le - | wc -c"));
}

}  // namespace apetest
