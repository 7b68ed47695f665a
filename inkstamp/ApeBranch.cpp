// The APEv2 branch: loads the file's APEv2 tag, puts the values of the tags
// file into it, adds the cover, and saves. A key the tag already holds (in
// any letter case) takes the new value in its first item, and later items of
// that key go; other keys are appended in the order below. Items of keys
// the branch does not write keep their place and bytes, so a second run
// with the same values leaves the file as the first one left it.
#include <string>
#include <utility>

#include "ApeTags/ApeTag.h"
#include "Platform/Console.h"
#include "Platform/FileSystem.h"
#include "Platform/TextEncoding.h"
#include "inkstamp/Branches.h"
#include "inkstamp/Cover.h"
#include "inkstamp/ReplayGain.h"

namespace {

// The picture goes under the key that other readers (mutagen, TagLib and
// the players over them) take for the front cover, its value the cover's
// file name, a NUL and the image; the path text stays under "Cover".
constexpr const char* kPictureKey = "Cover Art (Front)";
constexpr const char* kCoverKey = "Cover";

// The new picture takes the place of the first binary "Cover Art (Front)"
// item, else of the binary "Cover" item that runs of earlier builds wrote
// (a picture no other reader shows), else it is appended. It is then the
// only picture under either key, so a tag keeps one picture and one path
// text; pictures under other keys ("Cover Art (Back)") stay.
void SetCover(ApeTags::TAPEv2Tag& tag, const std::string& cover_path) {
    using ApeTags::TAPEv2FrameKind;
    const auto cover = TCoverFile::Open(cover_path);
    if (!cover) {
        PrintError("Not found image");
        return;
    }
    const std::string description = Platform::ExtractFileName(cover_path);
    int index = tag.FindFrame(kPictureKey, TAPEv2FrameKind::fkBinary);
    if (index < 0) index = tag.FindFrame(kCoverKey, TAPEv2FrameKind::fkBinary);
    if (index < 0) {
        if (!tag.AddPictureFrame(kPictureKey, *cover, description)) PrintError("Cannot write artwork file.");
        return;
    }
    if (!tag.SetPictureFrame(index, *cover, description)) {
        PrintError("Cannot set " + std::to_string(index) + " as artwork.");
        return;
    }
    tag.KeepOnlyFrame(index, kPictureKey, TAPEv2FrameKind::fkBinary);
    for (int old = tag.FindFrame(kCoverKey, TAPEv2FrameKind::fkBinary); old >= 0;
         old = tag.FindFrame(kCoverKey, TAPEv2FrameKind::fkBinary, old))
        tag.DeleteFrame(old);
}

// An empty value writes nothing: the save would drop an empty item, and a
// loaded item of that key stays as it is.
void SetText(ApeTags::TAPEv2Tag& tag, const char* key, const std::string& value,
             ApeTags::TAPEv2FrameKind kind = ApeTags::TAPEv2FrameKind::fkNone) {
    if (!value.empty()) tag.SetTextFrame(key, value, kind);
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

    SetCover(tag, tags.Cover);

    for (const auto& [key, value] : ReplayGainFields(tags)) SetText(tag, key, *value);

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
    };
    for (const auto& [key, value] : text_items) SetText(tag, key, *value);
    SetText(tag, kCoverKey, tags.Cover, ApeTags::TAPEv2FrameKind::fkText);

    SaveAndReport([&](const std::string& path) { return can_save ? tag.SaveToFile(path) : loaded; }, output_path,
                  state);
}
