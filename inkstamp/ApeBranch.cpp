// The APEv2 branch: loads the file's APEv2 tag, appends the values of the
// tags file after its items, adds the cover, and saves.
#include <string>
#include <utility>

#include "ApeTags/ApeTag.h"
#include "Platform/Console.h"
#include "Platform/TextEncoding.h"
#include "inkstamp/Branches.h"
#include "inkstamp/Cover.h"
#include "inkstamp/ReplayGain.h"

namespace {

constexpr const char* kCoverKey = "Cover";
constexpr const char* kCoverDescription = "Cover Art (front)";

void AddCover(ApeTags::TAPEv2Tag& tag, const std::string& cover_path) {
    const auto cover = TCoverFile::Open(cover_path);
    if (!cover) {
        PrintError("Not found image");
        return;
    }
    if (!tag.AddPictureFrame(kCoverKey, *cover, kCoverDescription)) {
        PrintError("Cannot write artwork file.");
        return;
    }
    // The first "Cover" item receives the picture: a loaded one when the
    // file's tag had one, else the item just added.
    if (!tag.SetPictureFrame(tag.FrameIndex(kCoverKey), *cover, kCoverDescription))
        PrintError("Cannot set " + std::to_string(tag.FrameIndex(kCoverKey)) + " as artwork.");
}

}  // namespace

void RunApeBranch(const TTags& tags, const std::string& output_path, TRunState& state) {
    Platform::WriteLine("Tag type to write is APEv2.");
    ApeTags::TAPEv2Tag tag;
    // Items the file's tag already holds come first and stay; a file without
    // a tag starts empty. A tag that is there but cannot be loaded (the file
    // is held by another of our processes, a read fails, the tag is corrupt)
    // must not be saved over with only the new items: the run goes on and
    // reports the load's code where the save's would be, writing nothing.
    const int loaded = tag.LoadFromFile(output_path);
    const bool can_save = loaded == ApeTags::apeOk || loaded == ApeTags::apeNoTag;
    Platform::WriteLine("Starting to write tags.");
    tag.TextEncoding = &Platform::TEncoding::UTF8();

    AddCover(tag, tags.Cover);

    for (const auto& [key, value] : ReplayGainFields(tags))
        if (!value->empty()) tag.AddTextFrame(key, *value);

    // Added also when empty; the save leaves out items without a value.
    const std::pair<const char*, const std::string*> text_items[] = {
        {"Title", &tags.Title},
        {"Artist", &tags.Artist},
        {"Album", &tags.Album},
        {"Genre", &tags.Genre},
        {"Year", &tags.Date},
        {"Track", &tags.TrackNo},
        {"TrackTotal", &tags.TrackTotal},
        {"DISCNUMBER", &tags.DiscNo},
        {"DiscTotal", &tags.DiscTotal},
        {"Comment", &tags.Comment},
        {"AlbumArtist", &tags.AlbumArtist},
        {"Composer", &tags.Composer},
        {"NameSort", &tags.NameSort},
        {"ArtistSort", &tags.ArtistSort},
        {"AlbumArtistSort", &tags.AlbumArtistSort},
        {"AlbumSort", &tags.AlbumSort},
        {kCoverKey, &tags.Cover},
    };
    for (const auto& [key, value] : text_items) tag.AddTextFrame(key, *value);

    SaveAndReport([&](const std::string& path) { return can_save ? tag.SaveToFile(path) : loaded; }, output_path,
                  state);
}
