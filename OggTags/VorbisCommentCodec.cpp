/*
 * Turns a comment list into bytes and back. Parsing moves one cursor forward from the first byte,
 * and the two Take helpers check the bytes left before each read, so a list that is cut short ends
 * in EReadError. Writing checks every length first, then reserves what VorbisCommentsSize adds up
 * and appends part by part. The size sum and the append steps describe the same layout, so a
 * change to one needs the same change in the other.
 */
#include "OggTags/VorbisCommentCodec.h"

#include <algorithm>
#include <limits>

#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/WalkCursor.h"

namespace OggTags {

namespace {

constexpr std::uint64_t kLargestLength = std::numeric_limits<std::uint32_t>::max();

// Reads the 32-bit length or count at the cursor.
std::uint32_t TakeLE32(const std::uint8_t* bytes, Platform::TWalkCursor& cursor, const char* what) {
    if (!cursor.Fits(4)) throw Platform::EReadError(std::string("Vorbis comments end inside ") + what);
    const std::uint32_t value = Platform::GetLE32(bytes + cursor.Position());
    cursor.Advance(4);
    return value;
}

// Takes length bytes at the cursor as a string, after checking they are there.
std::string TakeText(const std::uint8_t* bytes, Platform::TWalkCursor& cursor, std::uint32_t length, const char* what) {
    if (!cursor.Fits(length)) throw Platform::EReadError(std::string("Vorbis comments end inside ") + what);
    const auto* start = reinterpret_cast<const char*>(bytes + cursor.Position());
    std::string text(start, length);
    // An empty vendor string arrives here with length 0; the cursor then stays where it is.
    if (length > 0) cursor.Advance(length);
    return text;
}

// The cast drops all bits above the 32nd, so callers must first hold value against kLargestLength,
// as AppendVorbisComments does.
void PutLE32(std::vector<std::uint8_t>& out, std::size_t value) {
    Platform::PutLE32(out, static_cast<std::uint32_t>(value));
}

}  // namespace

TVorbisCommentParse ParseVorbisComments(const std::uint8_t* bytes, std::size_t count) {
    TVorbisCommentParse parse;
    Platform::TWalkCursor cursor(0, static_cast<std::int64_t>(count));
    const std::uint32_t vendor_length = TakeLE32(bytes, cursor, "the vendor length");
    parse.Comments.Vendor = TakeText(bytes, cursor, vendor_length, "the vendor string");
    parse.DeclaredCount = TakeLE32(bytes, cursor, "the field count");
    // Each field takes at least its four length bytes: a count is never
    // trusted for more room than that.
    parse.Comments.Fields.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(parse.DeclaredCount, cursor.Left() / 4)));
    // Each turn takes at least four bytes or throws, so a huge count cannot keep the loop running:
    // with 100 bytes left, the 26th turn at the latest throws.
    for (std::uint32_t i = 0; i < parse.DeclaredCount; ++i) {
        const std::uint32_t length = TakeLE32(bytes, cursor, "a field length");
        // A length with its top bit set counts as negative: no field.
        if (length == 0 || length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) continue;
        // The whole field is taken before "=" is looked for, so the cursor stands at the next
        // length even when this field is dropped.
        std::string text = TakeText(bytes, cursor, length, "a field");
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        // Only the first "=" splits: "A=b=c" gives the name "A" and the value "b=c".
        parse.Comments.Fields.push_back({text.substr(0, equals), text.substr(equals + 1)});
    }
    parse.End = static_cast<std::size_t>(cursor.Position());
    return parse;
}

std::uint64_t VorbisCommentsSize(const TVorbisComments& comments) {
    // The 8 stands for the vendor length and the field count. Vendor "abc" with the one field
    // "A=b" gives 8 + 3 + 4 + 1 + 1 + 1 = 18.
    std::uint64_t size = 8 + comments.Vendor.size();
    for (const auto& field : comments.Fields) size += 4 + field.Name.size() + 1 + field.Value.size();
    return size;
}

void AppendVorbisComments(std::vector<std::uint8_t>& out, const TVorbisComments& comments) {
    if (comments.Vendor.size() > kLargestLength || comments.Fields.size() > kLargestLength)
        throw Platform::EWriteError("Vorbis comments too long for their length fields");
    for (const auto& field : comments.Fields)
        if (field.Name.size() + 1 + field.Value.size() > kLargestLength)
            throw Platform::EWriteError("Vorbis comment field too long for its length field");

    out.reserve(out.size() + static_cast<std::size_t>(VorbisCommentsSize(comments)));
    PutLE32(out, comments.Vendor.size());
    out.insert(out.end(), comments.Vendor.begin(), comments.Vendor.end());
    PutLE32(out, comments.Fields.size());
    for (const auto& field : comments.Fields) {
        PutLE32(out, field.Name.size() + 1 + field.Value.size());
        out.insert(out.end(), field.Name.begin(), field.Name.end());
        out.push_back('=');
        out.insert(out.end(), field.Value.begin(), field.Value.end());
    }
}

std::vector<std::uint8_t> BuildVorbisComments(const TVorbisComments& comments) {
    std::vector<std::uint8_t> out;
    AppendVorbisComments(out, comments);
    return out;
}

}  // namespace OggTags
