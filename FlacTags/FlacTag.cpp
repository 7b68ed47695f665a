// The tag object's life cycle and loading: the walk's layout replaces the
// last one, and the comments and pictures it meets go into the model.
#include "FlacTags/FlacTag.h"

#include <memory>

#include "FlacTags/FlacMetadataWalk.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"

namespace FlacTags {

TFlacTag::TFlacTag() : PaddingSizeToWrite(DefaultPaddingSize) {}

void TFlacTag::ResetData(bool ClearFileInfo, bool ClearTag) {
    if (ClearFileInfo) Layout = TFlacFileLayout{};
    if (ClearTag) Model.Clear();
}

int TFlacTag::LoadFromFile(const std::string& FileName, bool ReadTag) {
    ResetData(true, false);
    std::unique_ptr<Platform::TFileStream> file;
    try {
        file = std::make_unique<Platform::TFileStream>(FileName, Platform::FileOpenMode::Read);
    } catch (const Platform::EFOpenError&) {
        return FlacResultCannotOpen;
    }
    return LoadFromStream(*file, ReadTag);
}

int TFlacTag::LoadFromStream(Platform::TStream& Source, bool ReadTag) {
    ResetData(true, false);
    TFlacMetadataRead read = ReadFlacMetadata(Source, Model, ReadTag);
    Layout = std::move(read.Layout);
    return read.Result;
}

}  // namespace FlacTags
