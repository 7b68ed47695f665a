// The content layouts of text, comment and attached-picture frames. All text
// is written as UTF-16 little-endian with a byte-order mark (encoding 1).
#include <vector>

#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/Exceptions.h"
#include "Platform/TextEncoding.h"

namespace Id3v2 {

namespace {

constexpr std::uint8_t kUtf16WithBom = 0x01;

// Byte-order mark, the text's UTF-16 code units, terminator.
void PutUtf16Text(std::vector<std::uint8_t>& out, std::string_view text) {
    out.push_back(0xFF);
    out.push_back(0xFE);
    const std::vector<std::uint8_t> units = Platform::TEncoding::UTF16LE().GetBytes(text);
    out.insert(out.end(), units.begin(), units.end());
    out.push_back(0);
    out.push_back(0);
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
    std::vector<std::uint8_t> bytes{kUtf16WithBom};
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
    std::vector<std::uint8_t> bytes{kUtf16WithBom};
    for (std::size_t i = 0; i < 3; ++i) bytes.push_back(i < language.size() ? static_cast<std::uint8_t>(language[i]) : 0);
    PutUtf16Text(bytes, description);
    PutUtf16Text(bytes, text);
    return Replace(Frame(index), bytes);
}

bool TID3v2Tag::SetPictureFromStream(int index, std::string_view description, Platform::TStream& picture,
                                     std::string_view mime_type, std::uint8_t picture_type) {
    if (index < 0 || index >= FrameCount()) return false;
    TID3v2Frame& frame = Frame(index);
    try {
        std::vector<std::uint8_t> bytes{kUtf16WithBom};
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

}  // namespace Id3v2
