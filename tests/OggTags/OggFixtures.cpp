/*
 * Builds Ogg streams byte by byte, takes such bytes apart again, and runs outside encoders and
 * checkers on real files. On the building side everything ends in MakePage: MakePacketsPage and
 * LacePages work out the lacing for it, and SmallStream joins their pages into a short Opus or
 * Vorbis stream. PagesOf goes the other way, and PacketsOf needs its pages to put packets together
 * again. UnreadableStreams uses both sides to make streams that are each broken in one place. The
 * functions share no state.
 */
#include "OggFixtures.h"

#include <gtest/gtest.h>

#include "OggTags/OggCrc.h"
#include "Platform/Endian.h"
#include "support/TestSupport.h"

namespace oggtest {

// Writes the 27-byte page header, the lacing table and the body. The lacing count goes into one
// byte, so there may be at most 255 values. Whether the lacing adds up to the body size is not
// checked.
Bytes MakePage(std::uint32_t serial, std::uint32_t sequence, std::uint8_t header_type,
               const std::vector<std::uint8_t>& lacing, const Bytes& body, std::uint64_t granule) {
    Bytes page = test::TextBytes("OggS");
    page.push_back(0);
    page.push_back(header_type);
    Platform::PutLE64(page, granule);
    Platform::PutLE32(page, serial);
    Platform::PutLE32(page, sequence);
    Platform::PutLE32(page, 0);
    page.push_back(static_cast<std::uint8_t>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), body.begin(), body.end());
    // The checksum is taken over the whole page while its own field, bytes 22 to 25, is still
    // zero, and is then stored there with the low byte first.
    const std::uint32_t crc = OggTags::OggCrc(page.data(), page.size());
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return page;
}

// Puts whole packets on one page. A value below 255 ends a packet, so 600 bytes become 255, 255,
// 90 and 510 bytes become 255, 255, 0; without that 0 the packet would seem to go on.
Bytes MakePacketsPage(std::uint32_t serial, std::uint32_t sequence, std::uint8_t header_type,
                      const std::vector<Bytes>& packets) {
    std::vector<std::uint8_t> lacing;
    Bytes body;
    for (const Bytes& packet : packets) {
        lacing.insert(lacing.end(), packet.size() / 255, 255);
        lacing.push_back(static_cast<std::uint8_t>(packet.size() % 255));
        body.insert(body.end(), packet.begin(), packet.end());
    }
    return MakePage(serial, sequence, header_type, lacing, body);
}

// Laces all packets into one list first and then cuts it into pages, so a packet may run over
// several. max_segments has to be from 1 to 255, since the loop would not move on with 0.
// last_open leaves out the closing value of the last packet; its size should then be a multiple of
// 255, or its last bytes land on no page.
Bytes LacePages(std::uint32_t serial, std::uint32_t first_sequence, std::uint8_t header_type,
                const std::vector<Bytes>& packets, std::size_t max_segments, bool last_open) {
    std::vector<std::uint8_t> lacing;
    Bytes body;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        lacing.insert(lacing.end(), packets[i].size() / 255, 255);
        if (!(last_open && i + 1 == packets.size()))
            lacing.push_back(static_cast<std::uint8_t>(packets[i].size() % 255));
        body.insert(body.end(), packets[i].begin(), packets[i].end());
    }
    Bytes out;
    std::size_t at = 0, body_at = 0;
    std::uint32_t sequence = first_sequence;
    std::uint8_t type = header_type;
    while (at < lacing.size()) {
        const std::size_t take = std::min(max_segments, lacing.size() - at);
        std::vector<std::uint8_t> values(lacing.begin() + static_cast<std::ptrdiff_t>(at),
                                         lacing.begin() + static_cast<std::ptrdiff_t>(at + take));
        std::size_t size = 0;
        for (std::uint8_t v : values) size += v;
        out = test::Concat(out, MakePage(serial, sequence++, type, values,
                                         Bytes(body.begin() + static_cast<std::ptrdiff_t>(body_at),
                                               body.begin() + static_cast<std::ptrdiff_t>(body_at + size))));
        // A page that ends in 255 leaves its packet open, so the next one is marked as continued.
        // With two segments a page, 600 bytes give a page of 510 and a continued one of 90.
        type = values.back() == 255 ? 1 : 0;
        at += take;
        body_at += size;
    }
    return out;
}

Bytes SmallStream(std::uint32_t serial, const std::vector<Bytes>& header_packets, std::size_t max_segments,
                  int audio_pages, bool vorbis) {
    Bytes id = vorbis ? test::TextBytes("\x01vorbis") : test::TextBytes("OpusHead");
    id.resize(30, 1);
    Bytes out = MakePacketsPage(serial, 0, 2, {id});
    out = test::Concat(out, LacePages(serial, 1, 0, header_packets, max_segments));
    // How many pages the header packets fill depends on max_segments, so the pages are counted.
    // Numbering starts at 0, which makes the count the next free number.
    std::uint32_t sequence = static_cast<std::uint32_t>(PagesOf(out).size());
    for (int i = 0; i < audio_pages; ++i) {
        // Length and fill byte differ from page to page, 100 bytes of 0xA0 and then 101 of 0xA1,
        // so a lost or swapped page can be noticed.
        Bytes audio(100 + static_cast<std::size_t>(i), static_cast<std::uint8_t>(0xA0 + i));
        Bytes page = MakePacketsPage(serial, sequence++, i + 1 == audio_pages ? 4 : 0, {audio});
        out = test::Concat(out, page);
    }
    return out;
}

// Reads pages from offset on and stops at the first place that holds no complete page, returning
// those before it. It does not search for a later page, so a caller can tell damage by a short
// list.
std::vector<Page> PagesOf(const Bytes& bytes, std::size_t offset) {
    std::vector<Page> pages;
    while (offset + 27 <= bytes.size() && std::equal(bytes.begin() + offset, bytes.begin() + offset + 4, "OggS")) {
        const std::uint8_t* p = bytes.data() + offset;
        const std::size_t segments = p[26];
        if (offset + 27 + segments > bytes.size()) break;
        Page page;
        page.offset = static_cast<std::int64_t>(offset);
        page.header_type = p[5];
        page.granule = Platform::GetLE64(p + 6);
        page.serial = Platform::GetLE32(p + 14);
        page.sequence = Platform::GetLE32(p + 18);
        page.lacing.assign(p + 27, p + 27 + segments);
        std::size_t size = 27 + segments;
        for (std::uint8_t v : page.lacing) size += v;
        if (offset + size > bytes.size()) break;
        page.bytes.assign(p, p + size);
        Bytes zeroed = page.bytes;
        std::fill(zeroed.begin() + 22, zeroed.begin() + 26, 0);
        // A wrong checksum is only recorded in the page and does not end the reading.
        page.checksum_ok = OggTags::OggCrc(zeroed.data(), zeroed.size()) == Platform::GetLE32(p + 22);
        pages.push_back(std::move(page));
        offset += size;
    }
    return pages;
}

// Joins the packets of one stream and skips pages of others in between. The open packet is kept
// from page to page; one that is still open at the end is dropped.
std::vector<Bytes> PacketsOf(const std::vector<Page>& pages, std::uint32_t serial) {
    std::vector<Bytes> packets;
    Bytes current;
    for (const Page& page : pages) {
        if (page.serial != serial) continue;
        std::size_t at = 27 + page.lacing.size();
        for (std::uint8_t v : page.lacing) {
            current.insert(current.end(), page.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           page.bytes.begin() + static_cast<std::ptrdiff_t>(at + v));
            at += v;
            if (v < 255) packets.push_back(std::move(current)), current.clear();
        }
    }
    return packets;
}

std::vector<NamedBytes> UnreadableStreams() {
    const Bytes comment = CommentPacket("OpusTags", "", {"A=b"});
    const Bytes good = SmallStream(5, {comment});
    const auto pages = PagesOf(good);
    const std::size_t comment_page = static_cast<std::size_t>(pages[1].offset);

    Bytes no_capture = good;
    no_capture[0] = 'o';
    // Keeps 28 bytes of the comment page: its header and its single lacing value.
    Bytes lying_lacing = Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(comment_page) + 28);
    lying_lacing.back() = 250;  // the comment page claims 250 body bytes; the file ends
    Bytes too_many_fields = comment;
    // With 8 bytes of magic and an empty vendor behind a 4-byte length, the field count starts at
    // byte 12 and the first field's length at 16. SmallStream pages the changed packets afresh, so
    // their checksums are right and only the packet is wrong.
    too_many_fields[8 + 4 + 0] = 9;  // field count 9, one field there
    Bytes lying_field_length = comment;
    lying_field_length[8 + 4 + 4] = 200;
    // The first part is just the identification page; then come three pages with one lacing value
    // of 255 each and nothing that ends the packet.
    const Bytes never_ending =
        test::Concat(SmallStream(5, {}, 255, 0), LacePages(5, 1, 0, {Bytes(255 * 3, 'x')}, 1, true));
    Bytes two_on_first_page = MakePacketsPage(5, 0, 2, {test::TextBytes("OpusHead"), comment});
    const Bytes other_stream_second =
        test::Concat(MakePacketsPage(5, 0, 2, {test::TextBytes("OpusHead")}), MakePacketsPage(6, 0, 2, {comment}));
    const Bytes audio_behind_comment = test::Concat(MakePacketsPage(5, 0, 2, {test::TextBytes("OpusHead")}),
                                                    MakePacketsPage(5, 1, 0, {comment, Bytes(40, 1)}));
    const Bytes not_a_comment = SmallStream(5, {test::TextBytes("OpusTagz")});

    return {
        {"empty", {}},
        {"first page without OggS", no_capture},
        {"first page only", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(comment_page))},
        {"comment page cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(comment_page) + 40)},
        {"lacing claims more than the file holds", lying_lacing},
        {"field count larger than the packet", SmallStream(5, {too_many_fields})},
        {"field length past the packet", SmallStream(5, {lying_field_length})},
        {"header packet that never ends", never_ending},
        {"comment on the first page", two_on_first_page},
        {"second page of another stream", other_stream_second},
        {"an Opus comment page with audio behind", audio_behind_comment},
        {"second packet is no comment header", not_a_comment},
    };
}

Bytes Le32(std::uint32_t value) {
    Bytes out;
    Platform::PutLE32(out, value);
    return out;
}

Bytes CommentPacket(const std::string& magic, const std::string& vendor, const std::vector<std::string>& fields) {
    Bytes packet = test::TextBytes(magic);
    packet = test::Concat(packet, Le32(static_cast<std::uint32_t>(vendor.size())));
    packet = test::Concat(packet, test::TextBytes(vendor));
    packet = test::Concat(packet, Le32(static_cast<std::uint32_t>(fields.size())));
    for (const std::string& field : fields) {
        packet = test::Concat(packet, Le32(static_cast<std::uint32_t>(field.size())));
        packet = test::Concat(packet, test::TextBytes(field));
    }
    // A Vorbis comment header ends in a framing bit; an Opus one has none.
    if (magic[0] == '\x03') packet.push_back(1);
    return packet;
}

void MakeOpusWithFfmpeg(const std::string& path, double seconds) { test::MakeAudio(path, "-c:a libopus", seconds); }

namespace {

std::string MakeWav(const std::string& path) {
    const std::string wav = path + ".wav";
    test::MakeAudio(wav, "-c:a pcm_s16le", 2.0);
    return wav;
}

}  // namespace

// extra goes into the command unquoted, so it can hold several options. The WAV file made as input
// stays beside the output.
void MakeOpusWithOpusenc(const std::string& path, const std::string& extra) {
    const std::string wav = MakeWav(path);
    test::MustRun("opusenc --quiet " + extra + " " + test::Quote(wav) + " " + test::Quote(path));
}

void MakeVorbisWithOggenc(const std::string& path, const std::string& extra) {
    const std::string wav = MakeWav(path);
    test::MustRun("oggenc -Q " + extra + " " + test::Quote(wav) + " -o " + test::Quote(path));
}

// Takes the leading "ogg" and tab off each line. A line too short for that is kept whole, because
// substr(4) throws on fewer than four characters.
std::vector<std::string> MutagenFields(const std::string& path) {
    std::vector<std::string> fields;
    for (const std::string& line : test::MutagenLines(path)) {
        EXPECT_EQ(line.substr(0, 4), "ogg\t") << line;
        fields.push_back(line.size() > 4 ? line.substr(4) : line);
    }
    return fields;
}

// Wants exit status 0 and none of the three words in the output, in upper or lower case. The
// report is copied before the text is lowered, so it keeps the tool's own spelling.
bool CheckerIsClean(const std::string& tool, const std::string& path, std::string* report) {
    int status = 0;
    const std::string out = test::Shell(tool + " " + test::Quote(path) + " 2>&1", &status);
    // The Base64 text of a picture is left out: it may spell anything.
    std::string lower;
    // The block starts with the picture type as a 32-bit big-endian number. For small types its
    // first three bytes are zero, which Base64 spells AAAA.
    for (const std::string& line : test::SplitLines(out))
        if (line.find("METADATA_BLOCK_PICTURE=AAAA") == std::string::npos) lower += line + "\n";
    if (report) *report = lower;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return status == 0 && lower.find("warning") == std::string::npos && lower.find("error") == std::string::npos &&
           lower.find("hole") == std::string::npos;
}

}  // namespace oggtest
