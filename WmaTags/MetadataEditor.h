// The metadata editor: opens an ASF (WMA) file, lists its attributes, takes
// deletions and additions, and writes the file's header anew on Flush.
//
// The calls keep the names and the order of use of the Windows Media
// metadata editor (Open, GetAttributeCountEx, DeleteAttribute, AddAttribute,
// Flush, Close), so that the tag hands its attributes over the same way on
// every platform; this one is ours, over our own ASF reader and writer.
// Each call returns a status and throws nothing.
//
// Attribute indexes: the list holds the non-empty content description
// texts, then the records of the other metadata objects in file order;
// additions are appended. A stream number picks the attributes of that
// stream and counts indexes within them; kAllStreams counts over the whole
// list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SaveRoute.h"
#include "WmaTags/AsfAttributes.h"
#include "WmaTags/AsfObjects.h"

namespace WmaTags {

enum class TEditorStatus : int {
    Ok = 0,
    NotOpen = 1,          // no file is open
    CannotOpen = 2,       // the file cannot be opened
    NotAsf = 3,           // not an ASF file, or a header that contradicts itself
    Broadcast = 4,        // a live-broadcast file, whose sizes are not known
    InvalidArgument = 5,  // a stream, name, type, language or value the file cannot hold
    NoSuchAttribute = 6,  // no attribute at that index
    InUse = 7,            // another of our processes holds the file
    CannotCreateTemporary = 8,
    FileChanged = 9,  // the file changed since it was opened
    WriteFailed = 10,
    AlreadyOpen = 11,  // Open while a file is open
};

class TMetadataEditor {
public:
    // Reads the header of the file at path. The file stays as it is until
    // Flush; nothing of it is held open in between.
    TEditorStatus Open(const std::string& path);
    // The number of attributes of a stream (kAllStreams: of all streams).
    TEditorStatus GetAttributeCountEx(std::uint16_t stream, std::uint16_t* count) const;
    // Removes the attribute at index among those of stream.
    TEditorStatus DeleteAttribute(std::uint16_t stream, std::uint16_t index);
    // Appends an attribute; index (when not null) receives its index among
    // those of its stream. Texts may come with or without their terminator
    // in length. A binary "WM/Picture" comes as the picture buffer of the
    // tag (its 17-byte head, MIME type, description, data) and is stored in
    // the file's flat form. Refused: a stream over 127, an empty name or one
    // over 1024 characters, an unknown type, a fixed-size type of another
    // size, a language the file's language list does not have, a list that
    // would pass 65535 attributes.
    TEditorStatus AddAttribute(std::uint16_t stream, std::u16string_view name, std::uint16_t* index, TAttrType type,
                               std::uint16_t language, const std::uint8_t* value, std::uint32_t length);
    // Writes the header with the attributes now in the list: in place when
    // a padding object can take up the difference in size, otherwise by
    // rewriting the file beside itself and renaming it over the original.
    // Everything behind the header is kept as it was; the file properties
    // get the new length of the file. On a failure the file is as it was.
    TEditorStatus Flush();
    TEditorStatus Close();
    // How the last Open or Flush that failed on the file itself (not on the
    // attributes) failed; None otherwise.
    Platform::TSaveFailure SaveFailure() const { return save_failure_; }

    // The attribute at index among those of stream, or nullptr.
    const TAsfAttribute* GetAttribute(std::uint16_t stream, std::uint16_t index) const;

private:
    TEditorStatus Load(const std::string& path);
    std::ptrdiff_t Position(std::uint16_t stream, std::uint16_t index) const;

    bool open_ = false;
    std::string path_;
    std::int64_t file_size_ = 0;
    std::vector<std::uint8_t> header_bytes_;
    TAsfHeader header_;
    std::uint16_t languages_ = 0;
    std::vector<TAsfAttribute> attributes_;
    Platform::TSaveFailure save_failure_ = Platform::TSaveFailure::None;
};

}  // namespace WmaTags
