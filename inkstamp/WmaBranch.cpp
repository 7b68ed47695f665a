// The WMA branch: eight text attributes and one picture from the tags file,
// saved into an ASF file in place of its file-level attributes. Album
// artist, the disc, the track total, the sort names and the replay-gain
// values are not written.
#include <string>
#include <utility>

#include "Platform/Console.h"
#include "WmaTags/WmaTag.h"
#include "inkstamp/Branches.h"
#include "inkstamp/Cover.h"

namespace {

constexpr std::uint8_t kFrontCover = 3;

void AddCover(WmaTags::TWMATag& tag, const std::string& cover_path) {
    const auto cover = TCoverFile::Open(cover_path);
    if (!cover) {
        if (!cover_path.empty()) PrintError("Image not found: " + cover_path);
        return;
    }
    WmaTags::TWMATagFrame* frame = tag.AddFrame(WmaTags::WmaPicture);
    if (!frame || !tag.SetPicture(frame->Index, *cover, cover->MimeType(), kFrontCover, "Cover"))
        PrintError("Couldn't write artwork.");
}

}  // namespace

void RunWmaBranch(const TTags& tags, const std::string& output_path, TRunState& state) {
    Platform::WriteLine("Tag type to write is WMA.");
    WmaTags::TWMATag tag;
    Platform::WriteLine("Starting to write tags.");

    // On the fresh tag an empty value adds nothing.
    const std::pair<const char*, const std::string*> text_attributes[] = {
        {WmaTags::WmaTitle, &tags.Title},      {WmaTags::WmaAuthor, &tags.Artist},
        {WmaTags::WmaGenre, &tags.Genre},      {WmaTags::WmaTrack, &tags.TrackNo},
        {WmaTags::WmaYear, &tags.Date},        {WmaTags::WmaComposer, &tags.Composer},
        {WmaTags::WmaAlbumTitle, &tags.Album}, {WmaTags::WmaDescription, &tags.Comment},
    };
    for (const auto& [name, value] : text_attributes) tag.SetText(name, *value);

    AddCover(tag, tags.Cover);

    SaveAndReport([&tag](const std::string& path) { return tag.SaveToFile(path); }, output_path, state);
}
