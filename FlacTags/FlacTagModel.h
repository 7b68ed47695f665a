// The contents of a FLAC tag: the Vorbis comments with their vendor string
// and the PICTURE blocks, and the text encoding of their fields. Nothing
// here knows the file they came from or go into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FlacTags/FlacMetaDataBlock.h"
#include "Platform/MemoryStream.h"
#include "Platform/Stream.h"
#include "Platform/TextEncoding.h"

namespace FlacTags {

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

class TFlacTagModel;

// One NAME=value field of the comment block.
class TVorbisComment {
public:
    explicit TVorbisComment(TFlacTagModel* tag) : Tag(tag) {}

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
    TFlacTagModel* Tag;
};

class TFlacTagModel {
public:
    TFlacTagModel() = default;
    TFlacTagModel(const TFlacTagModel&) = delete;
    TFlacTagModel& operator=(const TFlacTagModel&) = delete;

    // Forgets the vendor, every comment and every picture.
    void Clear() {
        Vendor.clear();
        HasComments = false;
        Comments.clear();
        PictureBlocks.clear();
    }

    // --- comments ---
    TVorbisComment* AddComment(const std::string& Name);
    void AddTextComment(const std::string& Name, const std::string& Value);
    // Sets the first comment of that name (letter case ignored), deletes it
    // for an empty value, or adds a comment when there is none.
    void SetText(const std::string& Name, const std::string& Value);
    bool DeleteComment(std::int32_t Index);
    void DeleteAllComments();
    // Parses a comment block body at Source's position; the vendor string
    // and HasComments always, the fields only with ReadValues.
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

    bool HasComments = false;  // the comments last read or saved had fields
    std::vector<std::unique_ptr<TVorbisComment>> Comments;
    std::string Vendor;
    std::vector<TMetaData> PictureBlocks;
    const Platform::TEncoding* TextEncoding = &Platform::TEncoding::UTF8();
};

}  // namespace FlacTags
