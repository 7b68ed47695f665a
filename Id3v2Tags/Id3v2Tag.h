// ID3v2.3 / ID3v2.4 tags built in memory: the tag, its frames, the frame
// contents the tag writer needs (text, comment, attached picture) and saving
// the tag into a stream, at the start of a file or into the ID3 chunk of a
// WAV, RF64 or AIFF file.
//
// Frames are never read back into a tag: a tag is built from scratch and a
// save replaces whatever ID3v2 tag the file held. (What a file's tag holds
// is read by Id3v2FrameReading.h, for its pictures.)
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Platform/MemoryStream.h"
#include "Platform/Stream.h"

namespace Id3v2 {

// Result codes of SaveToStream and SaveToFile.
enum TID3v2Result : int {
    ResultOk = 0,
    ResultNoFrames = 2,           // the tag has no frames
    ResultNoContent = 3,          // no frame with a valid ID has content
    ResultCannotOpen = 4,         // the file exists but cannot be opened for reading and writing
    ResultBadStructure = 5,       // the file's structure cannot be examined or makes no sense
    ResultWriteFailed = 6,        // writing the tag, the temporary file or the replacement failed
    ResultContainerTooBig = 7,    // a container's 32-bit size cannot hold the new size
    ResultBadVersion = 8,         // MajorVersion is neither 3 nor 4
    ResultBadRf64 = 9,            // an RF64 file whose form type is not "WAVE"
    ResultInUse = 10,             // the file must be rewritten but others have it open
    ResultOtherFailure = 0xFFFF,  // anything else, also a tag too large for its size fields
};

class TID3v2Frame {
public:
    explicit TID3v2Frame(const std::uint8_t (&id)[4]);
    ~TID3v2Frame();

    std::uint8_t ID[4];
    // The content exactly as it follows the frame header in the file.
    Platform::TMemoryStream Stream;
    // Computed from the booleans just before the frame is written.
    std::uint16_t Flags = 0;
    bool TagAlterPreservation = false;
    bool FileAlterPreservation = false;
    bool ReadOnly = false;
    bool Compressed = false;
    bool Encrypted = false;
    bool GroupingIdentity = false;
    bool Unsynchronised = false;
    bool DataLengthIndicator = false;
    std::uint8_t GroupIdentifier = 0;
    std::uint8_t EncryptionMethod = 0;
    std::uint32_t DataLength = 0;

    // Four upper-case letters or digits.
    bool HasValidID() const;
    // Frames with a valid ID and some content are the ones written.
    bool IsWritten() { return HasValidID() && Stream.Size() > 0; }
};

// The four bytes of a frame ID given as text: the first four characters, each
// reduced to its low 8 bits (missing ones are 0).
void FrameIdFromText(std::string_view text, std::uint8_t (&id)[4]);

class TID3v2Tag {
public:
    TID3v2Tag();
    ~TID3v2Tag();
    TID3v2Tag(const TID3v2Tag&) = delete;
    TID3v2Tag& operator=(const TID3v2Tag&) = delete;

    std::uint8_t MajorVersion = 3;
    std::uint8_t MinorVersion = 0;
    // Computed before writing from Unsynchronised (bit 7) and Experimental (bit 5).
    std::uint8_t HeaderFlags = 0;
    // The unsynchronisation scheme is not applied by this writer, so a tag
    // marked Unsynchronised is written without the scheme and without the
    // header bit (readers would otherwise undo a scheme that never happened).
    bool Unsynchronised = false;
    bool Experimental = false;
    std::uint32_t PaddingToWrite = 0;
    std::uint32_t DefaultPadding = 4096;

    // Model.
    void Clear();
    void DeleteAllFrames();
    int AddFrame(std::string_view id);
    int AddFrame(const std::uint8_t (&id)[4]);
    int FrameIndex(const std::uint8_t (&id)[4]) const;
    int FrameIndex(std::string_view id) const;
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    TID3v2Frame& Frame(int index) { return *frames_.at(static_cast<std::size_t>(index)); }

    // Sizes, counting only the frames that are written.
    std::uint64_t CalculateFrameSize(int index);
    std::uint64_t CalculateTagSize(std::uint64_t padding);
    std::uint64_t CalculateTotalFramesSize();

    // Frame contents: each replaces the whole content of its frame. Text is
    // UTF-8 here and written as UTF-16 with a byte-order mark.
    bool SetText(std::string_view id, std::string_view text);
    bool SetTextAt(int index, std::string_view text);
    // language: three bytes (fewer are padded with zero bytes).
    bool SetComment(std::string_view id, std::string_view text, std::string_view language,
                    std::string_view description);
    bool SetCommentAt(int index, std::string_view text, std::string_view language, std::string_view description);
    // Reads picture from its start to its end; its position is left at the end.
    bool SetPictureFromStream(int index, std::string_view description, Platform::TStream& picture,
                              std::string_view mime_type, std::uint8_t picture_type);

    // Writes header, frames and `padding` zero bytes at the stream's position.
    int SaveToStream(Platform::TStream& stream, std::uint32_t padding);
    // The header of a tag that SaveToStream wrote into `tag`, with its size
    // grown by `more` bytes of padding (which follow the tag's own bytes);
    // the caller keeps the size within the 28 bits of the field.
    static std::vector<std::uint8_t> HeaderWithPadding(std::span<const std::uint8_t> tag, std::uint32_t more);
    // Puts the tag at the start of the file (in place when it fits into the
    // old tag, else through a rewritten copy of the file); in WAV, RF64 and
    // AIFF files into their ID3 chunk (Id3v2ChunkPlan.h). Never throws: every
    // failure is a result code.
    int SaveToFile(const std::string& file_name);

private:
    int SaveToExistingFile(const std::string& file_name);
    int SaveIntoChunk(const std::string& file_name);

    std::vector<std::unique_ptr<TID3v2Frame>> frames_;
};

}  // namespace Id3v2
