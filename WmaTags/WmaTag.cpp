/*
 * Builds and reads the value bytes of a tag's frames, and saves the frames through the metadata
 * editor. A frame's Stream holds its value in the layout its Format tells, and the text, number
 * and picture methods convert to and from it. SaveToFile opens the editor, deletes the file-level
 * attributes from its list, adds the frames that have a value, with pictures last, and flushes
 * once at the end. A frame's Index must equal its place in Frames, which AddFrame and DeleteFrame
 * maintain.
 */
#include "WmaTags/WmaTag.h"

#include <cstring>
#include <exception>
#include <limits>

#include "Platform/Exceptions.h"
#include "Platform/Endian.h"
#include "Platform/FileSystem.h"
#include "Platform/TextEncoding.h"
#include "WmaTags/AsfAttributes.h"
#include "WmaTags/MetadataEditor.h"

namespace WmaTags {

namespace {

// The head is three 4-byte pointers, one type byte and a 4-byte length: 12 + 1 + 4 = 17. The MIME
// type starts right behind it.
constexpr std::int64_t kPictureHeadSize = 17;

// Empty text still writes its two zero bytes, so ReadUnits finds an end; "Hi" becomes 48 00 69 00
// 00 00.
void WriteUnits(Platform::TStream& stream, const std::string& text) {
    std::vector<std::uint8_t> bytes = Platform::TEncoding::UTF16LE().GetBytes(text);
    bytes.push_back(0);
    bytes.push_back(0);
    stream.WriteBytes(bytes);
}

// UTF-16LE units from the stream's position up to a zero unit (consumed).
std::string ReadUnits(Platform::TStream& stream) {
    // Reads two bytes at a time, because a single zero byte is an ordinary half of a unit: "A" is
    // 41 00.
    std::vector<std::uint8_t> bytes;
    for (;;) {
        std::uint8_t unit[2];
        stream.ReadBuffer(unit, 2);
        if (unit[0] == 0 && unit[1] == 0) break;
        bytes.insert(bytes.end(), unit, unit + 2);
    }
    return Platform::TEncoding::UTF16LE().GetString(bytes);
}

void WriteLE32(Platform::TStream& stream, std::uint32_t value) {
    std::vector<std::uint8_t> bytes;
    Platform::PutLE32(bytes, value);
    stream.WriteBytes(bytes);
}

// How this library reports the failures of the save route and of the read
// before it.
constexpr Platform::TSaveFailureCodes kRouteFailureCodes{
    .CannotOpen = WmaResultCannotOpen,
    .InUse = WmaResultInUse,
    .InUseInPlace = WmaResultInUse,
    .CannotCreateTemporary = WmaResultCannotCreateTemp,
    .Changed = WmaResultFileChanged,
    .WriteFailed = WmaResultWriteFailed,
};

// The code of an editor call that failed: the route's failure when the file
// itself failed, else what the call says.
int EditorFailureCode(const TMetadataEditor& editor, TEditorStatus status, int otherwise) {
    // The route's failure goes first because it is the more exact one. An Open that fails as
    // NotAsf or Broadcast after a good read has none and gets the caller's code, as does a Flush
    // whose plan refuses the save.
    const Platform::TSaveFailure failure = editor.SaveFailure();
    return failure != Platform::TSaveFailure::None ? kRouteFailureCodes.Code(failure)
           : status == TEditorStatus::CannotOpen   ? WmaResultCannotOpen
                                                   : otherwise;
}

// Closes the editor however the save ends.
struct TEditorSession {
    // Only a reference, so the session must be declared after its editor; it is then destroyed
    // first, while the editor still exists.
    TMetadataEditor& Editor;
    ~TEditorSession() { Editor.Close(); }
};

}  // namespace

// An empty text still leaves a terminator in the stream, so the frame's bytes are not empty;
// saving skips such a frame by looking at its text.
bool TWMATagFrame::SetAsText(const std::string& text) {
    Stream.Clear();
    WriteUnits(Stream, text);
    Stream.SetPosition(0);
    Format = WmaFormatText;
    return true;
}

std::string TWMATagFrame::GetAsText() {
    if (Format != WmaFormatText) return std::to_string(GetAsInteger());
    const auto& bytes = Stream.Bytes();
    std::vector<std::uint8_t> units;
    // Drops zero units wherever they stand, not only the terminator: the units of "a", zero, "b"
    // give "ab". An odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] != 0 || bytes[i + 1] != 0) units.insert(units.end(), {bytes[i], bytes[i + 1]});
    return Platform::TEncoding::UTF16LE().GetString(units);
}

std::int64_t TWMATagFrame::GetAsInteger() {
    const auto& bytes = Stream.Bytes();
    std::size_t size = 0;
    switch (Format) {
    case WmaFormatDWord:
    case WmaFormatBool:
        size = 4;
        break;
    case WmaFormatQWord:
        size = 8;
        break;
    case WmaFormatWord:
        size = 2;
        break;
    default:
        return 0;
    }
    // A value shorter than its type counts as 0; bytes beyond the type's size are ignored.
    if (bytes.size() < size) return 0;
    std::uint64_t value = 0;
    // Goes from the highest byte down, as the value is little-endian: 2C 01 00 00 gives 0x012C,
    // which is 300. A QWORD with its top bit set comes out negative.
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    return static_cast<std::int64_t>(value);
}

// The frame starts without a format, so it is not saved until one is set. The pointer stays good
// while Frames grows, because the list owns frames through unique_ptr, and ends with the frame's
// deletion. Null means memory ran out.
TWMATagFrame* TWMATag::AddFrame(const std::string& Name) {
    try {
        auto frame = std::make_unique<TWMATagFrame>(this);
        frame->Name = Name;
        frame->Index = static_cast<std::int32_t>(Frames.size());
        Frames.push_back(std::move(frame));
        return Frames.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool TWMATag::DeleteFrame(std::int32_t Index) {
    if (Index < 0 || static_cast<std::size_t>(Index) >= Frames.size()) return false;
    Frames.erase(Frames.begin() + Index);
    // SetText and AddPictureAttributes pass a frame's Index back as its place in the list, so the
    // numbers must close up after a removal. Deleting frame 1 of 0, 1, 2 turns frame 2 into 1.
    for (std::size_t i = 0; i < Frames.size(); ++i) Frames[i]->Index = static_cast<std::int32_t>(i);
    return true;
}

// Works on the first match only; further frames of the same name stay as they are.
void TWMATag::SetText(const std::string& Name, const std::string& Text) {
    TWMATagFrame* match = nullptr;
    for (auto& frame : Frames)
        if (Platform::SameTextAscii(frame->Name, Name)) {
            match = frame.get();
            break;
        }
    if (Text.empty()) {
        if (match) DeleteFrame(match->Index);
        return;
    }
    if (!match) match = AddFrame(Name);
    if (match) match->SetAsText(Text);
}

bool TWMATag::SetPicture(std::int32_t Index, Platform::TStream& Picture, const std::string& MIMEType,
                         std::uint8_t PictureType, const std::string& Description) {
    if (Index < 0 || static_cast<std::size_t>(Index) >= Frames.size()) return false;
    const std::int64_t size = Picture.Size();
    // The length field has 32 bits. The test comes before the frame is touched, so a refused
    // picture leaves the old value in place.
    if (size < 0 || size > std::numeric_limits<std::uint32_t>::max()) return false;
    TWMATagFrame& frame = *Frames[static_cast<std::size_t>(Index)];
    frame.Format = WmaFormatBinary;
    // Picture must not be this frame's own stream, which is emptied here before the copy;
    // RefreshPicture passes a separate one.
    frame.Stream.Clear();
    try {
        Platform::TMemoryStream& buffer = frame.Stream;
        // The pointers are written as zeros first, because the buffer may move while it grows and
        // an address taken now could be out of date by the end.
        WriteLE32(buffer, 0);
        buffer.WriteBuffer(&PictureType, 1);
        WriteLE32(buffer, 0);
        WriteLE32(buffer, static_cast<std::uint32_t>(size));
        WriteLE32(buffer, 0);
        WriteUnits(buffer, MIMEType);
        // The positions are noted as offsets, which stay true when the buffer moves. A MIME type
        // of "image/png" takes 20 bytes with its terminator, so the description starts at 37, and
        // an empty description puts the data at 39.
        const std::int64_t description_at = buffer.Position();
        WriteUnits(buffer, Description);
        const std::int64_t data_at = buffer.Position();
        Picture.SetPosition(0);
        buffer.CopyFrom(Picture, size);
        // The buffer is complete and no longer moves: its addresses are final.
        const auto address = [&](std::int64_t offset) {
            return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer.Bytes().data() + offset));
        };
        const std::uint32_t pointers[3] = {address(kPictureHeadSize), address(description_at), address(data_at)};
        // The places of the three pointers in the head; the type byte at 4 and the length at 9 lie
        // between them and are not overwritten.
        const std::int64_t pointer_at[3] = {0, 5, 13};
        for (int i = 0; i < 3; ++i) {
            buffer.SetPosition(pointer_at[i]);
            WriteLE32(buffer, pointers[i]);
        }
        buffer.SetPosition(0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Follows the order of the buffer instead of the stored pointers: the head, two terminated texts,
// then the data. The pointers may be out of date by now, so their values are not used.
bool TWMATag::GetPicture(std::int32_t Index, Platform::TStream& Picture, std::string& MIMEType,
                         std::uint8_t& PictureType, std::string& Description) {
    MIMEType.clear();
    Description.clear();
    if (Index < 0 || static_cast<std::size_t>(Index) >= Frames.size()) return false;
    TWMATagFrame& frame = *Frames[static_cast<std::size_t>(Index)];
    if (frame.Format != WmaFormatBinary) return false;
    try {
        Platform::TMemoryStream& buffer = frame.Stream;
        std::uint8_t head[kPictureHeadSize];
        buffer.SetPosition(0);
        buffer.ReadBuffer(head, sizeof head);
        PictureType = head[4];
        const std::uint32_t length = Platform::GetLE32(head + 9);
        MIMEType = ReadUnits(buffer);
        Description = ReadUnits(buffer);
        // Tested before the copy, so a length larger than what is left adds nothing to Picture.
        if (length > buffer.Remaining()) return false;
        Picture.CopyFrom(buffer, length);
        buffer.SetPosition(0);
        Picture.SetPosition(0);
        return true;
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// The round trip through a separate stream gives the head pointers that match where the buffer
// lies now.
bool TWMATag::RefreshPicture(std::int32_t Index) {
    Platform::TMemoryStream picture;
    std::string mime, description;
    std::uint8_t type = 0;
    if (!GetPicture(Index, picture, mime, type, description)) return false;
    return SetPicture(Index, picture, mime, type, description);
}

namespace {

// Adds one file-level attribute; false when the editor refuses it.
bool AddFileAttribute(TMetadataEditor& editor, const std::string& name, std::uint8_t format, const std::uint8_t* value,
                      std::size_t length) {
    // Tested before the cast below, which would otherwise cut a longer length down to its low 32
    // bits.
    if (length > std::numeric_limits<std::uint32_t>::max()) return false;
    std::uint16_t index = 0;
    return editor.AddAttribute(0, ToUtf16(name), &index, static_cast<TAttrType>(format), 0, value,
                               static_cast<std::uint32_t>(length)) == TEditorStatus::Ok;
}

// Every file-level attribute goes; a stream's own ones stay (the first calls
// then find no file-level attribute at their index).
void DeleteFileAttributes(TMetadataEditor& editor) {
    std::uint16_t count = 0;
    editor.GetAttributeCountEx(kAllStreams, &count);
    // Runs downwards so that a deletion does not shift the indexes still to come. With 5
    // attributes, 3 of them at stream 0, indexes 4 and 3 find nothing and 2, 1 and 0 are deleted.
    for (int i = count - 1; i >= 0; --i) editor.DeleteAttribute(0, static_cast<std::uint16_t>(i));
}

}  // namespace

bool TWMATag::AddValueAttributes(TMetadataEditor& editor) {
    for (auto& frame : Frames) {
        // Pictures wait for the second pass, and a frame without a format has nothing to write.
        // The old attributes are already off the editor's list, so a frame skipped here is absent
        // from the saved file.
        if (frame->Name == WmaPicture || frame->Format > WmaFormatGuid) continue;
        if (frame->Format == WmaFormatText) {
            const std::u16string text = ToUtf16(frame->GetAsText());
            if (text.empty()) continue;
            std::vector<std::uint8_t> value;
            for (char16_t unit : text) Platform::PutLE16(value, unit);
            Platform::PutLE16(value, 0);
            // The length leaves out the terminator that the buffer carries: "Hi" makes 6 bytes and
            // passes 4.
            if (!AddFileAttribute(editor, frame->Name, frame->Format, value.data(), text.size() * 2)) return false;
        } else {
            const auto& value = frame->Stream.Bytes();
            if (!value.empty() && !AddFileAttribute(editor, frame->Name, frame->Format, value.data(), value.size()))
                return false;
        }
    }
    return true;
}

bool TWMATag::AddPictureAttributes(TMetadataEditor& editor) {
    for (auto& frame : Frames) {
        // The same exact comparison as in AddValueAttributes, so no frame is handed over by both
        // passes.
        if (frame->Name != WmaPicture) continue;
        RefreshPicture(frame->Index);
        const auto& buffer = frame->Stream.Bytes();
        if (!buffer.empty() && !AddFileAttribute(editor, WmaPicture, WmaFormatBinary, buffer.data(), buffer.size()))
            return false;
    }
    return true;
}

int TWMATag::SaveToFile(const std::string& FileName) {
    // A missing file gets its own code here, before the editor would report it as one that cannot
    // be opened.
    if (!Platform::FileExists(FileName)) return WmaResultNoFile;
    try {
        TMetadataEditor editor;
        const TEditorStatus opened = editor.Open(FileName);
        if (opened != TEditorStatus::Ok) return EditorFailureCode(editor, opened, WmaResultNotAsf);
        const TEditorSession session{editor};
        DeleteFileAttributes(editor);
        // A refusal returns before Flush. The deletions and additions so far exist only in the
        // editor's list, so the file is untouched.
        if (!AddValueAttributes(editor) || !AddPictureAttributes(editor)) return WmaResultAttributeRefused;
        const TEditorStatus flushed = editor.Flush();
        return flushed == TEditorStatus::Ok ? WmaResultOk : EditorFailureCode(editor, flushed, WmaResultWriteFailed);
    } catch (const std::exception&) {
        return WmaResultFailed;
    }
}

}  // namespace WmaTags
