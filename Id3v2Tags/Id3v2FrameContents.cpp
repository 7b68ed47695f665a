// The content layouts of text, comment and attached-picture frames. All text
// is written as UTF-16 little-endian with a byte-order mark (encoding 1).
// The picture layout is read back here too (ReadPictureFrame).
#include <cstring>
#include <exception>
#include <vector>

#include "Id3v2Tags/Id3v2Format.h"
#include "Id3v2Tags/Id3v2FrameReading.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/Exceptions.h"
#include "Platform/TextEncoding.h"

namespace Id3v2 {

namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
// ID3v2.2 pictures name their format in three letters ("JPG", "PNG").
constexpr std::size_t kImageFormat22Size = 3;

// Byte-order mark, the text's UTF-16 code units, terminator.
void PutUtf16Text(std::vector<std::uint8_t>& out, std::string_view text) {
    out.push_back(0xFF);
    out.push_back(0xFE);
    const std::vector<std::uint8_t> units = Platform::TEncoding::UTF16LE().GetBytes(text);
    out.insert(out.end(), units.begin(), units.end());
    out.push_back(0);
    out.push_back(0);
}

// The length of a text up to and with its terminator: two zero bytes on a
// two-byte boundary in UTF-16, else one zero byte; kNotFound without one.
std::size_t TerminatedLength(std::span<const std::uint8_t> bytes, std::uint8_t encoding) {
    if (IsTwoByteEncoding(encoding)) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0) return i + 2;
        return kNotFound;
    }
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data()) + 1 : kNotFound;
}

// Replaces the frame's content with bytes and rewinds it.
bool Replace(TID3v2Frame& frame, const std::vector<std::uint8_t>& bytes) {
    frame.Stream.Clear();
    frame.Stream.WriteBytes(bytes);
    frame.Stream.SetPosition(0);
    return true;
}

}  // namespace

bool TID3v2Tag::SetText(std::string_view id, std::string_view text) {
    int index = FrameIndex(id);
    if (index < 0) index = AddFrame(id);
    return index >= 0 && SetTextAt(index, text);
}

bool TID3v2Tag::SetTextAt(int index, std::string_view text) {
    if (index < 0 || index >= FrameCount()) return false;
    std::vector<std::uint8_t> bytes{kEncodingUtf16WithBom};
    PutUtf16Text(bytes, text);
    return Replace(Frame(index), bytes);
}

bool TID3v2Tag::SetComment(std::string_view id, std::string_view text, std::string_view language,
                           std::string_view description) {
    int index = FrameIndex(id);
    if (index < 0) index = AddFrame(id);
    return index >= 0 && SetCommentAt(index, text, language, description);
}

bool TID3v2Tag::SetCommentAt(int index, std::string_view text, std::string_view language,
                             std::string_view description) {
    if (index < 0 || index >= FrameCount()) return false;
    std::vector<std::uint8_t> bytes{kEncodingUtf16WithBom};
    for (std::size_t i = 0; i < 3; ++i)
        bytes.push_back(i < language.size() ? static_cast<std::uint8_t>(language[i]) : 0);
    PutUtf16Text(bytes, description);
    PutUtf16Text(bytes, text);
    return Replace(Frame(index), bytes);
}

bool TID3v2Tag::SetPictureFromStream(int index, std::string_view description, Platform::TStream& picture,
                                     std::string_view mime_type, std::uint8_t picture_type) {
    if (index < 0 || index >= FrameCount()) return false;
    TID3v2Frame& frame = Frame(index);
    try {
        std::vector<std::uint8_t> bytes{kEncodingUtf16WithBom};
        const std::vector<std::uint8_t> mime = Platform::TEncoding::Default().GetBytes(mime_type);
        bytes.insert(bytes.end(), mime.begin(), mime.end());
        bytes.push_back(0);
        bytes.push_back(picture_type);
        PutUtf16Text(bytes, description);
        // A picture that no tag could hold is refused before it is read.
        const std::int64_t picture_size = picture.Size();
        if (picture_size < 0 || static_cast<std::uint64_t>(picture_size) + bytes.size() > kLargestSyncsafe) {
            frame.Stream.Clear();
            return false;
        }
        frame.Stream.Clear();
        frame.Stream.WriteBytes(bytes);
        picture.SetPosition(0);
        frame.Stream.CopyFrom(picture, picture_size);
        frame.Stream.SetPosition(0);
        return true;
    } catch (const Platform::EReadFailed&) {
        // A cover that cannot be read is an error, not a missing cover.
        frame.Stream.Clear();
        throw;
    } catch (const Platform::Exception&) {
        // A picture stream cut short or refusing a seek: half a picture is
        // worse than none, so the frame is left empty and not written.
        frame.Stream.Clear();
        return false;
    }
}

std::optional<TId3v2Picture> ReadPictureFrame(std::span<const std::uint8_t> content, bool v22) {
    if (content.empty()) return std::nullopt;
    const std::uint8_t encoding = content[0];
    std::size_t at = 1;
    if (v22) {
        at += kImageFormat22Size;
    } else {
        const std::size_t mime = TerminatedLength(content.subspan(at), kEncodingLatin1);
        if (mime == kNotFound) return std::nullopt;
        at += mime;
    }
    if (at >= content.size()) return std::nullopt;
    const std::uint32_t picture_type = content[at++];
    const std::size_t description = TerminatedLength(content.subspan(at), encoding);
    if (description == kNotFound) return std::nullopt;
    at += description;
    return TId3v2Picture{picture_type, content.subspan(at)};
}

}  // namespace Id3v2
