// The ID3v2 branch: a new ID3v2.3 tag with ten frames from the tags file,
// replacing any ID3v2 tag the file held.
#include <memory>

#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/Console.h"
#include "inkstamp/Branches.h"
#include "inkstamp/Cover.h"

namespace {

// The comment's language is not known from the tags file; "XXX" is the
// ID3v2 code for an unknown language.
constexpr const char* kCommentLanguage = "XXX";
constexpr std::uint8_t kFrontCover = 3;

void AddCover(Id3v2::TID3v2Tag& tag, const std::string& cover_path) {
    if (const auto cover = TCoverFile::Open(cover_path)) {
        const int index = tag.AddFrame("APIC");
        if (!tag.SetPictureFromStream(index, "Front", *cover, cover->MimeType(), kFrontCover))
            PrintError("Couldn't write artwork.");
    } else if (!cover_path.empty()) {
        PrintError("Image not found: " + cover_path);
    }
}

}  // namespace

void RunId3v2Branch(const TTags& tags, const std::string& output_path, TRunState& state) {
    Platform::WriteLine("Tag type to write is ID3v2.");
    auto tag = std::make_unique<Id3v2::TID3v2Tag>();
    Platform::WriteLine("Starting to write tags.");
    tag->SetText("TPE1", tags.Artist);
    tag->SetText("TIT2", tags.Title);
    tag->SetText("TALB", tags.Album);
    tag->SetText("TCON", tags.Genre);
    tag->SetText("TYER", tags.Date);
    tag->SetText("TRCK", tags.TrackNo);
    tag->SetComment("COMM", tags.Comment, kCommentLanguage, tags.Comment);
    tag->SetText("TPOS", tags.DiscNo);
    AddCover(*tag, tags.Cover);
    tag->SetText("TPE2", tags.AlbumArtist);
    SaveAndReport([&](const std::string& path) { return tag->SaveToFile(path); }, output_path, state);
}
