// The metadata of one FLAC file held in memory: stream information, Vorbis
// comments, PICTURE blocks and every other metadata block that has to survive
// a rewrite. Reading walks the metadata blocks; writing replaces the file's
// comments and pictures with the ones held here and keeps its other blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlacTags/FlacSavePlan.h"
#include "OggTags/OggPage.h"
#include "Platform/MemoryStream.h"
#include "Platform/Stream.h"
#include "Platform/TextEncoding.h"

namespace FlacTags {

// FLAC metadata block types.
enum FlacBlockType : int {
    FlacBlockStreamInfo = 0,
    FlacBlockPadding = 1,
    FlacBlockApplication = 2,
    FlacBlockSeekTable = 3,
    FlacBlockVorbisComment = 4,
    FlacBlockCueSheet = 5,
    FlacBlockPicture = 6,
};

// Result codes of LoadFromFile and SaveToFile.
enum FlacResult : int {
    FlacResultOk = 0,
    FlacResultNoMetadataBlocks = 1,  // STREAMINFO is the last metadata block
    FlacResultCannotOpen = 4,        // missing, attributes not resettable, or not openable
    FlacResultCannotCreateTemp = 6,
    FlacResultNotOggFlac = 7,
    FlacResultNotRecognised = 8,  // not a FLAC stream this library handles
    FlacResultInUse = 9,          // cannot be opened exclusively for a rewrite
    FlacResultFailed = 65535,
};

// Largest body a metadata block can declare in its 24-bit length field.
constexpr std::int64_t FlacMaxBlockLength = (1 << 24) - 1;

// Padding written behind the comments when the file has to be rewritten;
// new tags take it over when they are created.
extern std::int32_t DefaultPaddingSize;

// One metadata block: its header as read (type and length; the writer sets
// the length and the last-block flag anew) and its body.
struct TMetaData {
    std::array<std::uint8_t, 4> Header{};
    Platform::TMemoryStream Data;
    std::int32_t BlockType = 0;
};

// The description of a cover picture.
struct TFlacTagCoverArtInfo {
    std::uint32_t PictureType = 0;
    std::string MIMEType;
    std::string Description;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint32_t ColorDepth = 0;
    std::uint32_t ColorsUsed = 0;
};

class TFlacTag;

// One NAME=value field of the comment block.
class TVorbisComment {
public:
    explicit TVorbisComment(TFlacTag* tag) : Tag(tag) {}
    virtual ~TVorbisComment() = default;

    // A non-empty text becomes the value; an empty one deletes this comment
    // from its tag (the object is gone afterwards) and returns that result.
    bool SetAsText(const std::string& text);
    // The value with control bytes other than CR and LF shown as spaces;
    // empty while no value is set.
    std::string GetAsText();

    std::string Name;
    std::uint8_t Format = 0;  // 0 no value yet, 1 text
    Platform::TMemoryStream Stream;
    std::int32_t Index = 0;
    TFlacTag* Tag;
};

class TFlacTag {
public:
    TFlacTag();
    virtual ~TFlacTag();
    TFlacTag(const TFlacTag&) = delete;
    TFlacTag& operator=(const TFlacTag&) = delete;

    // --- metadata blocks and reading ---
    void ResetData(bool ClearFileInfo, bool ClearTag);
    // Reads the metadata of a FLAC file; returns a result code. A block that
    // runs past the end of the file raises EReadError.
    int LoadFromFile(const std::string& FileName, bool ReadTag);
    // The same walk over an open stream.
    int LoadFromStream(Platform::TStream& Source, bool ReadTag);
    int AddMetaDataBlock(const std::array<std::uint8_t, 4>& Header, std::int32_t BlockType, std::int64_t Count,
                         Platform::TStream* Source);
    bool IsValid() const;
    double Duration() const;

    // --- comments ---
    TVorbisComment* AddComment(const std::string& Name);
    void AddTextComment(const std::string& Name, const std::string& Value);
    // Sets the first comment of that name (letter case ignored), deletes it
    // for an empty value, or adds a comment when there is none.
    void SetText(const std::string& Name, const std::string& Value);
    bool DeleteComment(std::int32_t Index);
    void DeleteAllComments();
    // Parses a comment block body at Source's position.
    void ReadVorbisComments(Platform::TStream& Source, bool ReadValues);
    // The comment block body to write; fields_written tells whether any field
    // went into it. Sets an empty Vendor to the fixed vendor string.
    std::vector<std::uint8_t> BuildCommentBody(bool& fields_written);

    // --- pictures ---
    int AddPictureBlock(Platform::TStream* Source = nullptr, std::int64_t Count = 0);
    // Fills entry Index with the picture; false for an index outside the list
    // and for a picture whose block would not fit the 24-bit length field
    // (the entry is then left as it was).
    bool SetPictureBlock(std::int32_t Index, Platform::TStream& PictureData, const TFlacTagCoverArtInfo& Info);

    // --- writing ---
    // Returns a result code for every failure of the write itself; like
    // LoadFromFile, whose walk it runs first, it raises EReadError for a
    // block that runs past the end of the file (the file is then unchanged).
    int SaveToFile(const std::string& FileName);
    std::int64_t MetaDataBlocksSize(bool IncludePadding);

    // File structure.
    std::array<std::uint8_t, 42> StreamHeader{};  // "fLaC", STREAMINFO header and body
    std::array<std::uint8_t, 51> OggFlacHeader{};
    std::int32_t PaddingBlockNumber = 0;
    bool PaddingIsLast = false;
    bool ExtraPadding = false;
    std::int32_t CommentBlockNumber = 0;
    std::int32_t PaddingSize = 0;
    std::int64_t CommentBlockOffset = 0;
    std::int64_t AudioStart = 0;  // 0 while the end of the metadata is not known
    std::uint8_t Channels = 0;
    std::int32_t SampleRate = 0;
    std::uint8_t BitsPerSample = 0;
    std::int32_t Bitrate = 0;
    std::int64_t FileSize = 0;
    std::int64_t SampleCount = 0;
    std::int32_t CommentBlockSize = 0;
    std::int64_t OtherBlocksSize = 0;
    std::int32_t FilePictureBlocks = 0;  // PICTURE blocks the walk met in the file
    std::int32_t FileCommentBlocks = 0;  // VORBIS_COMMENT blocks (with a body) it met
    std::int64_t MetadataStart = 0;      // offset of "fLaC" (behind a leading ID3v2 tag)
    bool LastBlockReached = false;       // the walk ended at a block flagged as the last
    // Ogg FLAC: the header of the first page (its template for new pages)
    // and the number of the last page that carries metadata.
    OggTags::TOggPageHeader OggFirstPage;
    std::uint32_t OggLastHeaderSequence = 0;

    // Tag.
    bool HasComments = false;
    std::vector<std::unique_ptr<TVorbisComment>> Comments;
    std::string Vendor;
    std::vector<TMetaData> PictureBlocks;
    std::vector<TMetaData> MetaDataBlocks;
    std::int32_t PaddingSizeToWrite = 0;
    std::uint8_t Container = 0;  // 0 nothing loaded, 1 native FLAC, 2 Ogg FLAC
    const Platform::TEncoding* TextEncoding = &Platform::TEncoding::UTF8();

private:
    // Whether count bytes from position can be read from the walk's source,
    // after fetching more of them where the source is built up as it goes.
    using TBlockBytes = std::function<bool(std::int64_t position, std::int64_t count)>;
    int WalkBlocks(Platform::TStream& Source, bool ReadTag, const TBlockBytes& Have);
    void DecodeStreamInfo(const std::uint8_t* Body);
    int LoadOggFlac(Platform::TStream& Source, std::int64_t Start, bool ReadTag);
    void SetAudioStart(std::int64_t Position);
    int SaveNativeFlac(const std::string& FileName, const std::vector<std::uint8_t>& Body);
    int SaveOggFlac(const std::string& FileName, const std::vector<std::uint8_t>& Body);
    TFlacLayout Layout() const;
};

}  // namespace FlacTags
