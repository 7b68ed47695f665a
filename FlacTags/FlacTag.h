// A FLAC tag and the file it is read from and saved into: the tag's
// contents (Model), what the last walk over a file's metadata found
// (Layout), and the padding a rewrite leaves. Writing replaces the file's
// comments and pictures with the model's and keeps its other blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FlacTags/FlacFileLayout.h"
#include "FlacTags/FlacFormat.h"
#include "FlacTags/FlacTagModel.h"
#include "Platform/Stream.h"

namespace FlacTags {

// Padding written behind the comments when the file has to be rewritten;
// new tags take it over when they are created (PaddingSizeToWrite).
inline constexpr std::int32_t DefaultPaddingSize = 4092;

class TFlacTag {
public:
    TFlacTag();
    TFlacTag(const TFlacTag&) = delete;
    TFlacTag& operator=(const TFlacTag&) = delete;

    // --- reading ---
    // Forgets the layout of the last file read, the tag's contents, or both.
    void ResetData(bool ClearFileInfo, bool ClearTag);
    // Reads the metadata of a FLAC file; returns a result code. A block that
    // runs past the end of the file raises EReadError. The file's comments
    // and pictures join those the tag holds only with ReadTag.
    int LoadFromFile(const std::string& FileName, bool ReadTag);
    // The same walk over an open stream.
    int LoadFromStream(Platform::TStream& Source, bool ReadTag);
    bool IsValid() const { return Layout.IsValid(); }
    double Duration() const { return Layout.Duration(); }

    // --- the tag's contents, as the model has them ---
    void SetText(const std::string& Name, const std::string& Value) { Model.SetText(Name, Value); }
    int AddPictureBlock(Platform::TStream* Source = nullptr, std::int64_t Count = 0) {
        return Model.AddPictureBlock(Source, Count);
    }
    bool SetPictureBlock(std::int32_t Index, Platform::TStream& PictureData, const TFlacTagCoverArtInfo& Info) {
        return Model.SetPictureBlock(Index, PictureData, Info);
    }

    // --- writing ---
    // Returns a result code for every failure of the write itself; like
    // LoadFromFile, whose walk it runs first, it raises EReadError for a
    // block that runs past the end of the file (the file is then unchanged).
    int SaveToFile(const std::string& FileName);
    // The kept blocks of the file and the model's filled pictures, headers
    // included.
    std::int64_t MetaDataBlocksSize(bool IncludePadding);

    TFlacTagModel Model;
    TFlacFileLayout Layout;
    std::int32_t PaddingSizeToWrite = 0;

private:
    int SaveNativeFlac(const std::string& FileName, const std::vector<std::uint8_t>& Body);
    int SaveOggFlac(const std::string& FileName, const std::vector<std::uint8_t>& Body);
};

}  // namespace FlacTags
