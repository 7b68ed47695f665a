// TWMATag: the attributes of a WMA (ASF) file kept in memory as a list of
// frames (name, data type, value bytes), and saved by handing them to the
// metadata editor (WmaTags/MetadataEditor.h), which replaces the file-level
// attributes the file had with them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/MemoryStream.h"
#include "Platform/Stream.h"

namespace WmaTags {

class TMetadataEditor;

// Result codes of SaveToFile.
enum WmaResult : int {
    WmaResultOk = 0,
    WmaResultNoFile = 1,
    // 2 to 4 name failures of a metadata editor loaded from a system library
    // (not there, no editor made, no header interface); the editor of this
    // build is part of it, so they do not occur.
    WmaResultNoRuntime = 2,
    WmaResultNoEditor = 3,
    WmaResultNoHeaderInfo = 4,
    WmaResultNotAsf = 5,            // not an ASF file, a header that contradicts itself, or a live broadcast
    WmaResultCannotOpen = 6,        // the file cannot be opened
    WmaResultAttributeRefused = 7,  // an attribute the file cannot hold; nothing was written
    WmaResultCannotCreateTemp = 8,  // no temporary file could be made beside the file; not written
    WmaResultInUse = 9,             // another of our processes holds the file
    WmaResultWriteFailed = 10,      // a write, flush or rename failed
    WmaResultFileChanged = 17,      // the file changed since it was read; not written
    WmaResultFailed = 65535,
};

// Data types of a frame, numbered as the editor's callers number them.
enum WmaFormat : std::uint8_t {
    WmaFormatDWord = 0,
    WmaFormatText = 1,
    WmaFormatBinary = 2,
    WmaFormatBool = 3,
    WmaFormatQWord = 4,
    WmaFormatWord = 5,
    WmaFormatGuid = 6,
    WmaFormatNotSet = 7,  // a new frame; never written
};

// Standard attribute names.
inline constexpr const char* WmaTitle = "Title";
inline constexpr const char* WmaAuthor = "Author";
inline constexpr const char* WmaDescription = "Description";
inline constexpr const char* WmaAlbumTitle = "WM/AlbumTitle";
inline constexpr const char* WmaTrack = "WM/Track";
inline constexpr const char* WmaGenre = "WM/Genre";
inline constexpr const char* WmaYear = "WM/Year";
inline constexpr const char* WmaComposer = "WM/Composer";
inline constexpr const char* WmaPicture = "WM/Picture";

class TWMATag;

// One attribute. Stream holds the value in the form handed to the editor:
// texts as UTF-16LE with a 2-byte terminator, numbers little-endian, a
// picture as the buffer SetPicture builds.
class TWMATagFrame {
public:
    explicit TWMATagFrame(TWMATag* parent) : Parent(parent) {}

    // The text as UTF-16LE and its terminator, Format text; true (the
    // value lives in memory, which only running out of it refuses).
    bool SetAsText(const std::string& text);
    // Text frames: the 16-bit units of the stream without its zero units;
    // any other: GetAsInteger in decimal.
    std::string GetAsText();
    // DWORD and BOOL frames: the first 4 bytes; QWORD 8; WORD 2; 0 otherwise
    // (and for a value shorter than its type).
    std::int64_t GetAsInteger();

    std::string Name;
    std::uint8_t Format = WmaFormatNotSet;
    Platform::TMemoryStream Stream;
    std::int32_t Index = 0;
    TWMATag* Parent;
};

class TWMATag {
public:
    TWMATag() = default;
    TWMATag(const TWMATag&) = delete;
    TWMATag& operator=(const TWMATag&) = delete;

    // A new frame with that name at the end of the list.
    TWMATagFrame* AddFrame(const std::string& Name);
    // Frees the frame at Index and renumbers the later ones; false when
    // there is no frame there.
    bool DeleteFrame(std::int32_t Index);
    // Sets the first frame of that name (ASCII letters compared in any case)
    // to a non-empty text, adding one when there is none; an empty text
    // deletes that frame.
    void SetText(const std::string& Name, const std::string& Text);

    // The frame at Index becomes a picture: the buffer of a 17-byte head (a
    // 32-bit pointer to the MIME type, the picture type at 4, a pointer to
    // the description, the data length at 9, a pointer to the data), the MIME
    // type and description as UTF-16LE with terminators, then the whole of
    // Picture from its start. The pointers hold the low 32 bits of the
    // addresses in the buffer; the editor never follows them. False for an
    // index out of range or a picture of 4 GiB or more (the frame is then
    // unchanged), or when a write failed.
    bool SetPicture(std::int32_t Index, Platform::TStream& Picture, const std::string& MIMEType,
                    std::uint8_t PictureType, const std::string& Description);
    // Reads the picture buffer of the frame at Index: the three values, and
    // the picture bytes appended to Picture. False for a frame that is not
    // binary or a buffer that does not hold what its head says.
    bool GetPicture(std::int32_t Index, Platform::TStream& Picture, std::string& MIMEType, std::uint8_t& PictureType,
                    std::string& Description);
    // Builds the picture buffer of the frame at Index again from its values.
    bool RefreshPicture(std::int32_t Index);

    // Replaces the file-level attributes of the ASF file at FileName with the
    // frames that have a value (pictures last) and writes the file. Returns a
    // result code and throws nothing. On a code other than 0 the file is as
    // it was, unless the disk failed in the middle of an in-place write.
    int SaveToFile(const std::string& FileName);

    std::vector<std::unique_ptr<TWMATagFrame>> Frames;

private:
    // Hand the frames that have a value to the editor: values, then pictures;
    // false when it refuses one.
    bool AddValueAttributes(TMetadataEditor& editor);
    bool AddPictureAttributes(TMetadataEditor& editor);
};

}  // namespace WmaTags
