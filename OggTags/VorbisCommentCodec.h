// The Vorbis comment list: a vendor string and NAME=value fields, each behind
// its 32-bit little-endian byte length. It is the body of a FLAC
// VORBIS_COMMENT block as it stands, and the body of an Ogg comment packet
// behind the packet's magic ("OpusTags", or 0x03 "vorbis" with a framing
// byte 0x01 behind the list). The functions here know nothing of either
// container: a caller puts the magic in front and the framing byte behind
// with AppendVorbisComments, and parses from behind the magic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OggTags {

// One field: the bytes before its first "=" and the bytes behind it, as they
// stand in the list (UTF-8 by convention; nothing is decoded or checked).
struct TVorbisCommentField {
    std::string Name;
    std::string Value;
    bool operator==(const TVorbisCommentField&) const = default;
};

struct TVorbisComments {
    std::string Vendor;
    std::vector<TVorbisCommentField> Fields;  // in list order
    bool operator==(const TVorbisComments&) const = default;
};

// What a parse found.
struct TVorbisCommentParse {
    TVorbisComments Comments;
    // The field count the list declares, skipped and dropped fields included.
    std::uint32_t DeclaredCount = 0;
    // The bytes the list took from its start: whatever follows (a framing
    // byte, padding, a setup header) begins here.
    std::size_t End = 0;
};

// Parses the list at the start of bytes. Every length and the field count are
// claims, checked against the bytes left before anything is copied. A field
// length of 0 or with its top bit set is skipped (only its four length bytes
// are taken); a field without "=" is taken and dropped. Throws EReadError,
// and keeps nothing, when the vendor, the count, a field length or a field's
// bytes run past the end of bytes.
TVorbisCommentParse ParseVorbisComments(const std::uint8_t* bytes, std::size_t count);

// The bytes AppendVorbisComments writes for comments.
std::uint64_t VorbisCommentsSize(const TVorbisComments& comments);

// Appends the list: vendor length and vendor, the number of fields, then
// each field as its length and Name "=" Value. Throws EWriteError, leaving
// out as it was, when the vendor or a field is too long for its 32-bit
// length or there are more fields than the count can say.
void AppendVorbisComments(std::vector<std::uint8_t>& out, const TVorbisComments& comments);

// The list on its own, as AppendVorbisComments writes it.
std::vector<std::uint8_t> BuildVorbisComments(const TVorbisComments& comments);

}  // namespace OggTags
