/*
 * Makes MP4 input for the tests and reads tagged files back. Whole files come from MakeM4a, while
 * Atom is the base of the hand-built ones: the other builders wrap their bodies with it, and their
 * results nest as children. On the reading side FindChild walks atom sizes in a copy of the file
 * in memory, and the remaining functions run outside programs and parse what they print or write.
 * Run records a test failure when a program fails but still returns its output, so callers carry
 * on with what there is.
 */
#include "Mp4Fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Base64.h"
#include "Platform/Endian.h"
#include "support/TestSupport.h"

namespace mp4test {

void MakeM4a(const std::string& path, const std::string& codec, const std::string& operations, double seconds) {
    // With operations the file is made under a second name, a.m4a.raw.m4a for a.m4a, which keeps
    // the extension and is removed once the reshaped file is written.
    const std::string raw = operations.empty() ? path : path + ".raw.m4a";
    test::MakeAudio(raw, "-c:a " + codec, seconds);
    if (operations.empty()) return;
    // The operations are left unquoted so that the shell splits "moov-first no-udta" into two
    // arguments.
    test::MustRun("/usr/bin/python3 " + test::Quote(test::ToolPath("mp4_variant.py")) + " " + test::Quote(raw) + " " +
                  test::Quote(path) + " " + operations);
    std::filesystem::remove(raw);
}

test::Bytes Atom(const std::string& type, const test::Bytes& body) {
    test::Bytes out;
    // The size field counts the 8 header bytes too, so an atom without a body says 8.
    Platform::PutBE32(out, static_cast<std::uint32_t>(body.size() + 8));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

test::Bytes Box(const std::string& type, const std::vector<test::Bytes>& children) {
    test::Bytes body;
    for (const auto& child : children) body.insert(body.end(), child.begin(), child.end());
    return Atom(type, body);
}

test::Bytes Meta(const std::vector<test::Bytes>& children) {
    test::Bytes body(4, 0);
    for (const auto& child : children) body.insert(body.end(), child.begin(), child.end());
    return Atom("meta", body);
}

// The count is written as given and not taken from entries, so the two can differ. The four bytes
// before it are version and flags.
test::Bytes Stco(const std::vector<std::uint32_t>& entries, std::uint32_t count) {
    test::Bytes body(4, 0);
    Platform::PutBE32(body, count);
    for (const auto e : entries) Platform::PutBE32(body, e);
    return Atom("stco", body);
}

test::Bytes Co64(const std::vector<std::uint64_t>& entries, std::uint32_t count) {
    test::Bytes body(4, 0);
    Platform::PutBE32(body, count);
    for (const auto e : entries) Platform::PutBE64(body, e);
    return Atom("co64", body);
}

namespace {

// start counts from the beginning of the file, and size includes the header, which is 8 bytes or
// 16 with a 64-bit size.
struct Found {
    std::size_t start = 0, size = 0, header = 8;
};

// The first child of that type in [start, end), or size 0.
Found FindChild(const test::Bytes& file, std::size_t start, std::size_t end, const std::string& type) {
    while (start + 8 <= end) {
        std::uint64_t size = Platform::GetBE32(&file[start]);
        std::size_t header = 8;
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1) size = Platform::GetBE64(&file[start + 8]), header = 16;
        // A size smaller than the header would stop the walk from moving on, and one past the end
        // would leave the parent; both count as not found. This includes size 0.
        if (size < header || start + size > end) break;
        if (std::string(file.begin() + static_cast<long>(start) + 4, file.begin() + static_cast<long>(start) + 8) ==
            type)
            return {start, static_cast<std::size_t>(size), header};
        start += static_cast<std::size_t>(size);
    }
    return {};
}

std::string Run(const std::string& command) {
    int status = 0;
    const std::string out = test::Shell(command, &status);
    // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

test::Bytes ItemList(const std::string& path) {
    const test::Bytes file = test::ReadFileBytes(path);
    const Found moov = FindChild(file, 0, file.size(), "moov");
    if (moov.size == 0) return {};
    const Found udta = FindChild(file, moov.start + moov.header, moov.start + moov.size, "udta");
    if (udta.size == 0) return {};
    const Found meta = FindChild(file, udta.start + udta.header, udta.start + udta.size, "meta");
    if (meta.size == 0) return {};
    // The children of meta start 4 bytes later than in a plain container, behind its version and
    // flags. When there is no ilst, start and size are both 0 and the result is empty.
    const Found ilst = FindChild(file, meta.start + meta.header + 4, meta.start + meta.size, "ilst");
    return test::Bytes(file.begin() + static_cast<long>(ilst.start),
                       file.begin() + static_cast<long>(ilst.start + ilst.size));
}

std::int64_t TopLevelOffset(const std::string& path, const std::string& type) {
    const test::Bytes file = test::ReadFileBytes(path);
    const Found atom = FindChild(file, 0, file.size(), type);
    return atom.size == 0 ? -1 : static_cast<std::int64_t>(atom.start);
}

std::map<std::string, std::string> FfprobeTags(const std::string& path) {
    std::map<std::string, std::string> tags;
    for (const auto& line :
         test::SplitLines(Run("ffprobe -v error -show_entries format_tags -of default=nw=1 " + test::Quote(path)))) {
        const auto eq = line.find('=');
        // Split at the first equals sign, so a value may contain others: "TAG:title=a=b" gives
        // title and "a=b". Lines without the prefix are passed over.
        if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos) tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
    return tags;
}

std::string MediainfoField(const std::string& path, const std::string& field) {
    return Trimmed(Run("mediainfo --Cover_Data=base64 --Inform='General;%" + field + "%' " + test::Quote(path)));
}

std::vector<std::string> AtomicParsleyLines(const std::string& path) {
    if (!test::HaveTool("AtomicParsley")) return {};
    std::string out = Run("AtomicParsley " + test::Quote(path) + " -t");
    if (out.rfind("\xEF\xBB\xBF", 0) == 0) out.erase(0, 3);  // it starts its listing with a byte-order mark
    return test::SplitLines(out);
}

test::Bytes FfmpegCover(const std::string& path) {
    const std::string out = path + ".ffmpeg-cover";
    // The cover shows up as a video stream; copying it into the raw data format writes the
    // picture's bytes with no container around them.
    test::MustRun("ffmpeg -nostdin -v error -y -i " + test::Quote(path) + " -map 0:v -c copy -f data " +
                  test::Quote(out));
    return test::ReadFileBytes(out);
}

test::Bytes MediainfoCover(const std::string& path) {
    const std::string text = MediainfoField(path, "Cover_Data");
    // Only the text up to the first blank is decoded, or all of it when there is none. Text that
    // is not Base64 gives empty bytes, which then fail the caller's comparison.
    return Platform::Base64Decode(text.substr(0, text.find(' '))).value_or(test::Bytes{});
}

test::Bytes AtomicParsleyCover(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string stem = (file.parent_path() / file.stem()).string();
    // Writes the picture beside the audio file: a.m4a gives a_artwork_1.jpg or a_artwork_1.png.
    Run("AtomicParsley " + test::Quote(path) + " -E");
    for (const char* extension : {".jpg", ".png"}) {
        const std::string picture = stem + "_artwork_1" + extension;
        if (std::filesystem::exists(picture)) {
            test::Bytes bytes = test::ReadFileBytes(picture);
            // Removed so that a later call for the same file cannot return this picture; a
            // leftover .jpg would be found before a new .png.
            std::filesystem::remove(picture);
            return bytes;
        }
    }
    return {};
}

}  // namespace mp4test
