// The Ogg branch: nine comment fields and one picture from the tags file,
// saved into an Ogg Opus or Vorbis file in place of its comment header. The
// comments the file held are not kept; album artist, composer, disc total,
// the sort names and the replay-gain values are not written. Only PNG covers
// are measured; every other cover is described as 0 by 0.
#include <string>
#include <utility>

#include "ImgSize/ImgSize.h"
#include "OggTags/OpusTag.h"
#include "Platform/Console.h"
#include "inkstamp/Branches.h"
#include "inkstamp/Cover.h"

namespace {

constexpr std::uint32_t kFrontCover = 3;
constexpr std::uint32_t kColorDepth = 24;

void AddCover(OggTags::TOpusTag& tag, const std::string& cover_path) {
    const auto cover = TCoverFile::Open(cover_path);
    if (!cover) {
        if (!cover_path.empty()) PrintError("Image not found: " + cover_path);
        return;
    }
    OggTags::TOpusVorbisCoverArtInfo info;
    info.MIMEType = cover->MimeType();
    if (info.MIMEType == "image/png") {
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        if (ImgSize::ScanPNGSize(*cover, width, height)) {
            info.Width = width;
            info.Height = height;
        }
    }
    info.PictureType = kFrontCover;
    info.Description = "Cover";
    info.ColorDepth = kColorDepth;
    info.ColorsUsed = 0;
    info.PictureDataSize = static_cast<std::uint32_t>(cover->Size());
    if (!tag.AddCoverArt(*cover, info)) PrintError("Couldn't write artwork.");
}

}  // namespace

void RunOggBranch(const TTags& tags, const std::string& output_path, TRunState& state) {
    Platform::WriteLine("Tag type to write is Ogg.");
    OggTags::TOpusTag tag;
    Platform::WriteLine("Starting to write tags.");

    // Set whatever their value: an empty value gives a field with no text.
    const std::pair<const char*, const std::string*> text_fields[] = {
        {"TITLE", &tags.Title},
        {"ARTIST", &tags.Artist},
        {"GENRE", &tags.Genre},
        {"TRACKNUMBER", &tags.TrackNo},
        {"TOTALTRACKS", &tags.TrackTotal},
        {"DATE", &tags.Date},
        {"DISCNUMBER", &tags.DiscNo},
        {"ALBUM", &tags.Album},
        {"COMMENT", &tags.Comment},
    };
    for (const auto& [name, value] : text_fields) tag.SetText(name, *value);

    AddCover(tag, tags.Cover);

    SaveAndReport([&tag](const std::string& path) { return tag.SaveToFile(path); }, output_path, state);
}
