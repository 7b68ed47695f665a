/*
 * Takes FLAC files apart and writes them back, makes sample files with ffmpeg and flac, and runs
 * flac and metaflac to get a second opinion on a file. A test typically splits a file, edits its
 * prefix or blocks and joins it again; lengths and the last-block flag are worked out anew on
 * writing, so an edit needs no bookkeeping. JoinFlac leaves audio_offset as it was, so a test that
 * needs the offset after an edit has to split the written file again.
 */
#include "FlacFixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Platform/FileSystem.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace flactest {

RawFlac SplitFlac(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    RawFlac flac;
    std::size_t pos = 0;
    if (bytes.size() >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
        std::size_t size = 0;
        // An ID3v2 size holds seven bits per byte and does not count the ten-byte header. For a
        // tag of 300 bytes the size is 290, stored as 0 0 2 34: 2 * 128 + 34 = 290, and pos
        // becomes 300.
        for (int i = 6; i < 10; ++i) size = size << 7 | (bytes[i] & 0x7F);
        pos = size + 10;
    }
    flac.prefix.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
    EXPECT_EQ(std::memcmp(bytes.data() + pos, "fLaC", 4), 0) << path;
    pos += 4;
    bool last = false;
    bool first = true;
    while (!last) {
        if (pos + 4 > bytes.size()) {
            ADD_FAILURE() << "metadata runs past the end of " << path;
            break;
        }
        // The top bit marks the last block and the other seven hold the type, so 0x84 is a comment
        // block (type 4) that ends the metadata.
        last = (bytes[pos] & 0x80) != 0;
        const int type = bytes[pos] & 0x7F;
        const std::size_t length =
            std::size_t{bytes[pos + 1]} << 16 | std::size_t{bytes[pos + 2]} << 8 | bytes[pos + 3];
        pos += 4;
        std::vector<std::uint8_t> body(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
        // STREAMINFO is held apart by its position, so blocks[0] is the second block of the file.
        if (first) flac.streaminfo = body;
        else flac.blocks.push_back({type, body});
        first = false;
    }
    flac.audio_offset = static_cast<std::int64_t>(pos);
    flac.audio.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    return flac;
}

void JoinFlac(const RawFlac& flac, const std::string& path) {
    std::vector<std::uint8_t> out = flac.prefix;
    out.insert(out.end(), {'f', 'L', 'a', 'C'});
    // Appends one block: flag and type in a single byte, then the length as 24 bits, high byte
    // first. A body of 8192 bytes gets the length 00 20 00. Only the low 24 bits are written, so a
    // body has to stay below 16 MiB.
    auto put = [&out](int type, bool last, const std::vector<std::uint8_t>& body) {
        out.push_back(static_cast<std::uint8_t>(type | (last ? 0x80 : 0)));
        out.push_back(static_cast<std::uint8_t>(body.size() >> 16));
        out.push_back(static_cast<std::uint8_t>(body.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    };
    put(0, flac.blocks.empty(), flac.streaminfo);
    for (std::size_t i = 0; i < flac.blocks.size(); ++i)
        put(flac.blocks[i].type, i + 1 == flac.blocks.size(), flac.blocks[i].body);
    out.insert(out.end(), flac.audio.begin(), flac.audio.end());
    test::WriteFileBytes(path, out);
}

std::vector<int> BlockTypes(const RawFlac& flac) {
    std::vector<int> types;
    for (const auto& block : flac.blocks) types.push_back(block.type);
    return types;
}

std::size_t BlockHeaderOffset(const RawFlac& flac, std::size_t index) {
    // Marker and STREAMINFO header take four bytes each: without a prefix, blocks[0] starts at 4 +
    // 4 + 34 = 42. An index past the list gives the start of the audio.
    std::size_t offset = flac.prefix.size() + 4 + 4 + flac.streaminfo.size();
    for (std::size_t i = 0; i < index && i < flac.blocks.size(); ++i) offset += 4 + flac.blocks[i].body.size();
    return offset;
}

std::string VendorOf(const RawBlock& comments) {
    const auto& body = comments.body;
    std::size_t length = body.size();  // too long when there is no length field
    if (body.size() >= 4)
        length =
            std::size_t{body[0]} | std::size_t{body[1]} << 8 | std::size_t{body[2]} << 16 | std::size_t{body[3]} << 24;
    if (length + 4 > body.size()) {
        ADD_FAILURE() << "no vendor string in a comment block of " << body.size() << " bytes";
        return {};
    }
    return std::string(body.begin() + 4, body.begin() + 4 + static_cast<std::ptrdiff_t>(length));
}

void MakeFfmpegFlac(const std::string& path) { test::MakeAudio(path, "-c:a flac"); }

void MakeEncoderFlac(const std::string& path, const std::string& extra) {
    const std::string wav = path + ".wav";
    test::MakeAudio(wav, "-c:a pcm_s16le");
    // The WAV file is only a stepping stone and is removed afterwards. extra goes in unquoted, so
    // it can carry several options; -f lets flac overwrite an existing file.
    test::MustRun("flac --totally-silent -f " + extra + " -o " + test::Quote(path) + " " + test::Quote(wav));
    std::remove(wav.c_str());
}

RawBlock ApplicationBlock(const std::string& id, const std::string& payload) {
    RawBlock block{2, {}};
    block.body.assign(id.begin(), id.end());
    block.body.insert(block.body.end(), payload.begin(), payload.end());
    return block;
}

// total counts the ten-byte header, so it must be at least 10. Header, frame and text need 32
// bytes; the final resize fills a larger tag with zeros and cuts a smaller one, so that 10 leaves
// the bare header.
std::vector<std::uint8_t> Id3v2Tag(std::size_t total) {
    std::vector<std::uint8_t> tag = test::Id3v2Header(3, 0, static_cast<std::uint32_t>(total - 10));
    const std::string text = "Leading tag";
    const std::size_t frame = 1 + text.size();
    // Frame id, four size bytes, two flag bytes and the text encoding byte. The size counts the
    // encoding byte and the text, here 1 + 11 = 12, but not the frame's own header.
    tag.insert(tag.end(), {'T', 'I', 'T', '2', 0, 0, 0, static_cast<std::uint8_t>(frame), 0, 0, 0});
    tag.insert(tag.end(), text.begin(), text.end());
    tag.resize(total, 0);
    return tag;
}

std::vector<int> MetaflacBlockTypes(const std::string& path) {
    int status = 0;
    const std::string out = test::Shell("metaflac --list " + test::Quote(path) + " 2>&1", &status);
    std::vector<int> types;
    if (status != 0) return types;
    bool block_start = false;
    bool first = true;
    for (const std::string& line : test::SplitLines(out)) {
        // The block's own type is the line right after its "METADATA block"
        // line (which may follow an APPLICATION block's data on one line).
        if (line.find("METADATA block #") != std::string::npos) {
            block_start = true;
            continue;
        }
        if (!block_start) continue;
        block_start = false;
        const auto at = line.find("type: ");
        if (at == std::string::npos) continue;
        // stoi stops at the first character that is no digit, so any text behind the number does
        // no harm.
        const int type = std::stoi(line.substr(at + 6));
        // STREAMINFO is checked and left out, which makes the list comparable with that of
        // BlockTypes.
        if (first) EXPECT_EQ(type, 0);
        else types.push_back(type);
        first = false;
    }
    return types;
}

bool FlacTestPasses(const std::string& path, std::string* output) {
    int status = 0;
    const std::string out = test::Shell("flac -t " + test::Quote(path) + " 2>&1", &status);
    if (output) *output = out;
    return status == 0;
}

// The blocks are not compared, since a save may change them. out carries what flac printed into
// the failure message.
void ExpectStreamKept(const std::string& path, const RawFlac& before) {
    std::string out;
    EXPECT_TRUE(FlacTestPasses(path, &out)) << out;
    const RawFlac after = SplitFlac(path);
    EXPECT_EQ(after.audio, before.audio);
    EXPECT_EQ(after.prefix, before.prefix);
    EXPECT_EQ(after.streaminfo, before.streaminfo);
    EXPECT_FALSE(test::HasTemporaryFileBeside(path));
}

}  // namespace flactest
