/*
 * Builds inputs for tag tests as plain byte vectors, and reduces text output to sets for
 * comparison. Containers are assembled from the inside out: tag or audio bytes go into a chunk,
 * chunks are joined into a body, and the container puts its magic, size and form type in front.
 * Sizes are taken from the finished inner bytes, so each inner part must be complete before it is
 * wrapped. Callers can override the outer size to get a header that disagrees with its content. No
 * state is kept between calls.
 */
#include "Id3v2TestHelpers.h"

#include <gtest/gtest.h>

#include "Platform/Endian.h"
#include "Platform/MemoryStream.h"
#include "support/TagsFileWriter.h"

namespace id3test {

// The file name is fixed, so two calls with the same dir aim at the same path; a test that needs
// two tags files needs two folders.
std::string WriteTagsFile(const test::TempDir& dir, const std::string& cover, const std::string& title) {
    return test::WriteTagsFile(dir / "tags.ini", "id3v2",
                               {{"Title", title},
                                {"Artist", "The Sine Waves"},
                                {"Album", "Test Signals"},
                                {"Genre", "Electronic"},
                                {"Date", "2026"},
                                {"TrackNo", "3"},
                                {"TrackTotal", "12"},
                                {"DiscNo", "1"},
                                {"DiscTotal", "2"},
                                {"Comment", "Nice"},
                                {"AlbumArtist", "Various Oscillators"},
                                {"Composer", "J. Fourier"},
                                {"Cover", cover}},
                               test::TagsFileMark::Utf8);
}

// A set drops order and repeats, so a comparison cannot notice a line that came twice.
std::set<std::string> Lines(const std::string& text) {
    const auto all = test::SplitLines(text);
    std::set<std::string> lines(all.begin(), all.end());
    lines.erase("");
    return lines;
}

std::set<std::string> MutagenFrames(const std::string& path) {
    const auto lines = test::MutagenLines(path, "id3");
    std::set<std::string> frames(lines.begin(), lines.end());
    frames.erase("");
    return frames;
}

void FillTag(Id3v2::TID3v2Tag& tag, const std::string& title) {
    tag.SetText("TIT2", title);
    tag.SetText("TPE1", "The Sine Waves");
    tag.SetComment("COMM", "Nice", "XXX", "Nice");
}

// The expectation is not fatal: after a failed save the caller still gets whatever reached the
// stream.
test::Bytes Serialised(Id3v2::TID3v2Tag& tag, std::uint32_t padding) {
    Platform::TMemoryStream out;
    EXPECT_EQ(tag.SaveToStream(out, padding), 0);
    return out.Bytes();
}

test::Bytes OldTag(std::uint8_t version, const std::string& id, const std::string& text, std::uint32_t padding,
                   bool footer) {
    test::Bytes frame(id.begin(), id.end());
    // Encoding byte 0 and Latin-1 text; for small sizes plain and syncsafe agree.
    const std::uint32_t content = static_cast<std::uint32_t>(text.size()) + 1;
    // The size counts the encoding byte but not the ten-byte frame header. Plain and syncsafe
    // forms agree up to 127, so text may have at most 126 characters when version is 4.
    Platform::PutBE32(frame, content);
    Platform::PutBE16(frame, 0);
    frame.push_back(0);
    frame.insert(frame.end(), text.begin(), text.end());
    frame.insert(frame.end(), padding, 0);
    // Taken after the padding is added, because the tag size covers it. With a four-character id,
    // the text "Old" and 10 bytes of padding, content is 4 and body is 10 + 4 + 10 = 24.
    const std::uint32_t body = static_cast<std::uint32_t>(frame.size());
    auto tag = test::Concat(test::Id3v2Header(version, footer ? 0x10 : 0, body), frame);
    if (footer) {
        // The footer repeats the header's fields with the identifier reversed, and body does not
        // count it.
        auto foot = test::Id3v2Header(version, 0x10, body);
        foot[0] = '3';
        foot[1] = 'D';
        foot[2] = 'I';
        tag = test::Concat(tag, foot);
    }
    return tag;
}

test::Bytes Chunk(const std::string& id, const test::Bytes& data, bool big_endian, bool pad) {
    test::Bytes chunk(id.begin(), id.end());
    const auto size = static_cast<std::uint32_t>(data.size());
    if (big_endian) {
        Platform::PutBE32(chunk, size);
    } else {
        Platform::PutLE32(chunk, size);
    }
    chunk = test::Concat(chunk, data);
    // The pad byte comes after the size was stored and is not counted: 3 data bytes give a size
    // field of 3 and 4 bytes behind it.
    if (pad && size % 2 == 1) chunk.push_back(0);
    return chunk;
}

test::Bytes Container(const std::string& magic, const std::string& form, const test::Bytes& body, bool big_endian,
                      std::int64_t size) {
    test::Bytes file(magic.begin(), magic.end());
    // Any negative size asks for the real one, while 0 is written as given. The real size leaves
    // out the magic and the size field itself: a body of 10 bytes gives 14.
    const auto value = static_cast<std::uint32_t>(size >= 0 ? size : static_cast<std::int64_t>(4 + body.size()));
    if (big_endian) {
        Platform::PutBE32(file, value);
    } else {
        Platform::PutLE32(file, value);
    }
    file.insert(file.end(), form.begin(), form.end());
    return test::Concat(file, body);
}

test::Bytes Rf64(const test::Bytes& body, std::uint64_t data_size, std::int64_t riff_size) {
    test::Bytes ds64;
    // Form type 4, ds64 chunk header 8, ds64 data 28 (three 64-bit values and one 32-bit value),
    // then the body: 100 body bytes give 140.
    const std::uint64_t real = 4 + 8 + 28 + body.size();
    Platform::PutLE64(ds64, riff_size >= 0 ? static_cast<std::uint64_t>(riff_size) : real);
    Platform::PutLE64(ds64, data_size);
    Platform::PutLE64(ds64, data_size / 2);  // sample count
    Platform::PutLE32(ds64, 0);              // table length
    // The size parameter is 64 bits wide, so 0xFFFFFFFF arrives as a positive number and is
    // written as it is instead of selecting the computed size.
    return Container("RF64", "WAVE", test::Concat(Chunk("ds64", ds64), body), false, 0xFFFFFFFF);
}

}  // namespace id3test
