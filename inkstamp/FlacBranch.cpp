// The FLAC branch: Vorbis comments and one PICTURE block from the tags file,
// saved into a native FLAC file. It says nothing about the cover: a missing
// image and a refused picture pass silently.
#include <string>
#include <utility>

#include "FlacTags/FlacTag.h"
#include "ImgSize/ImgSize.h"
#include "Platform/Console.h"
#include "inkstamp/Branches.h"
#include "inkstamp/Cover.h"
#include "inkstamp/ReplayGain.h"

namespace {

constexpr std::uint32_t kFrontCover = 3;
constexpr std::uint32_t kColorDepth = 24;

void AddCover(FlacTags::TFlacTag& tag, const std::string& cover_path) {
    const auto cover = TCoverFile::Open(cover_path);
    if (!cover) return;
    FlacTags::TFlacTagCoverArtInfo info;
    info.MIMEType = cover->MimeType();
    if (info.MIMEType == "image/png") ImgSize::ScanPNGSize(*cover, info.Width, info.Height);
    else if (info.MIMEType == "image/jpeg") ImgSize::ScanJPEGSize(*cover, info.Width, info.Height);
    cover->SetPosition(0);
    const int index = tag.AddPictureBlock();
    info.PictureType = kFrontCover;
    info.Description.clear();
    info.ColorDepth = kColorDepth;
    info.ColorsUsed = 0;
    tag.SetPictureBlock(index, *cover, info);
}

}  // namespace

void RunFlacBranch(const TTags& tags, const std::string& output_path, TRunState& state) {
    Platform::WriteLine("Tag type to write is FLAC.");
    FlacTags::TFlacTag tag;
    Platform::WriteLine("Starting to write tags.");

    // Set whatever their value: on the fresh tag an empty value adds nothing.
    const std::pair<const char*, const std::string*> text_fields[] = {
        {"TITLE", &tags.Title},
        {"ARTIST", &tags.Artist},
        {"ALBUM", &tags.Album},
        {"GENRE", &tags.Genre},
        {"DATE", &tags.Date},
        {"TRACKNUMBER", &tags.TrackNo},
        {"TRACKTOTAL", &tags.TrackTotal},
        {"DISC", &tags.DiscNo},
        {"COMMENT", &tags.Comment},
        {"ALBUMARTIST", &tags.AlbumArtist},
        {"COMPOSER", &tags.Composer},
        {"TITLESORT", &tags.NameSort},
        {"ARTISTSORT", &tags.ArtistSort},
        {"ALBUMARTISTSORT", &tags.AlbumArtistSort},
        {"ALBUMSORT", &tags.AlbumSort},
    };
    for (const auto& [name, value] : text_fields) tag.SetText(name, *value);

    AddCover(tag, tags.Cover);

    for (const auto& [name, value] : ReplayGainFields(tags))
        if (!value->empty()) tag.SetText(name, *value);

    SaveAndReport([&tag](const std::string& path) { return tag.SaveToFile(path); }, output_path, state);
}
