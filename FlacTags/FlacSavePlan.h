// Where the new metadata of a native FLAC file goes, decided from numbers
// alone: over the old comment and padding blocks when it ends exactly where
// they ended, otherwise in a rewritten file with fresh padding.
#pragma once

#include <cstdint>

namespace FlacTags {

// What the walk over the file's metadata found (offsets from the start of
// the file; sizes are block bodies without their 4-byte headers).
struct TFlacLayout {
    std::int64_t MetadataStart = 0;       // offset of "fLaC"
    std::int64_t AudioStart = 0;          // end of the last metadata block
    std::int32_t FileCommentBlocks = 0;   // comment blocks with a body
    std::int32_t CommentBlockNumber = 0;  // index of the comment block
    std::int64_t CommentBlockOffset = 0;  // offset of its body
    std::int32_t CommentBlockSize = 0;
    std::int32_t PaddingBlockNumber = 0;  // index of the first padding block (0: none)
    std::int32_t PaddingSize = 0;
    bool PaddingIsLast = false;
    bool ExtraPadding = false;  // more than one padding block
    std::int32_t FilePictureBlocks = 0;
    std::int64_t OtherBlocksSize = 0;  // kept blocks, headers included
};

// What the save puts in: the comment body, the kept blocks and pictures as
// they will be written in front of it, the padding blocks among the kept
// ones, and the metadata the tag holds (MetaDataBlocksSize with padding).
struct TFlacNewMetadata {
    std::int64_t CommentBodySize = 0;
    std::int64_t BlocksSize = 0;
    std::int64_t KeptPaddingBytes = 0;
    std::int64_t TagMetadataSize = 0;
    bool HasPictures = false;
    std::int64_t FreshPadding = 0;  // the padding of a rewrite
};

struct TFlacSavePlan {
    enum class Route { InPlace, Rewrite, Refuse };
    Route How = Route::Refuse;
    bool WriteBlocks = false;        // kept blocks and pictures go in front of the comments
    std::int64_t WriteAt = 0;        // in place: offset of the first new byte
    std::int64_t Padding = 0;        // body of the padding block behind the comments
    bool PaddingLast = false;        // the padding block carries the last-block flag
    bool WritePaddingBytes = false;  // false: the old padding bytes stay where they are
};

TFlacSavePlan PlanFlacSave(const TFlacLayout& layout, const TFlacNewMetadata& metadata);

}  // namespace FlacTags
