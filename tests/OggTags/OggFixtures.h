// Ogg pages and files for the OggTags tests: pages put together by hand,
// the pages of a file as a list, and real files made by the encoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/Bytes.h"

namespace oggtest {

using test::Bytes;

// A page with these fields and body, its lacing values given, with a right
// checksum.
Bytes MakePage(std::uint32_t serial, std::uint32_t sequence, std::uint8_t header_type,
               const std::vector<std::uint8_t>& lacing, const Bytes& body, std::uint64_t granule = 0);
// A page that carries whole packets (each laced, a multiple of 255 closed by 0).
Bytes MakePacketsPage(std::uint32_t serial, std::uint32_t sequence, std::uint8_t header_type,
                      const std::vector<Bytes>& packets);

// Pages that carry packets one after the other, at most max_segments
// lacing values a page, numbered from first_sequence; the first page starts
// with header_type. With last_open the last packet is not finished (its
// bytes must be a multiple of 255).
Bytes LacePages(std::uint32_t serial, std::uint32_t first_sequence, std::uint8_t header_type,
                const std::vector<Bytes>& packets, std::size_t max_segments = 255, bool last_open = false);

// A small stream of serial: identification page ("OpusHead" or 0x01
// "vorbis"), the header packets laced at most max_segments a page, then
// audio_pages pages of one audio packet each, the last marked as the end.
Bytes SmallStream(std::uint32_t serial, const std::vector<Bytes>& header_packets, std::size_t max_segments = 255,
                  int audio_pages = 3, bool vorbis = false);

// One page of a file, as read by the walk in the fixture (independent of
// the library's reader).
struct Page {
    std::int64_t offset = 0;
    std::uint8_t header_type = 0;
    std::uint64_t granule = 0;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    bool checksum_ok = false;
    std::vector<std::uint8_t> lacing;
    Bytes bytes;  // the whole page
};
// The pages of bytes from offset on; stops at the first bytes that are not a
// whole page.
std::vector<Page> PagesOf(const Bytes& bytes, std::size_t offset = 0);

// The packets of one logical stream, put together from its pages' lacing.
std::vector<Bytes> PacketsOf(const std::vector<Page>& pages, std::uint32_t serial);

// Streams whose comment header cannot be read or replaced: no Ogg page, pages
// cut short, lacing that lies, a field count or length past the packet, a
// header packet that never ends, a comment that shares a page it may not.
struct NamedBytes {
    const char* what;
    Bytes bytes;
};
std::vector<NamedBytes> UnreadableStreams();

// A 32-bit little-endian value as bytes, for comment lists.
Bytes Le32(std::uint32_t value);
// A comment packet: magic, vendor, fields (each "NAME=value"), and for a
// Vorbis magic the framing byte.
Bytes CommentPacket(const std::string& magic, const std::string& vendor, const std::vector<std::string>& fields);

// Real files made by the encoders, each a few seconds of a sine wave.
void MakeOpusWithFfmpeg(const std::string& path, double seconds = 2.0);
void MakeOpusWithOpusenc(const std::string& path, const std::string& extra = "");
void MakeVorbisWithOggenc(const std::string& path, const std::string& extra = "");

// What mutagen reads: "KEY\tvalue" lines (show_tags.py without its kind column).
std::vector<std::string> MutagenFields(const std::string& path);
// The report of ogginfo or opusinfo, and whether it names no warning or error.
bool CheckerIsClean(const std::string& tool, const std::string& path, std::string* report = nullptr);

}  // namespace oggtest
