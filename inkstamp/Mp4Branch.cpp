// The MP4 and ALAC branch: an MP4 item list from the tags file, with the
// cover as a "covr" item, saved into an MP4 file. The kinds differ only in
// the type they print and in the replay-gain values, which ALAC files get
// as freeform items (the way players that read replay gain from MP4 look
// for them) and MP4 files do not.
#include <charconv>
#include <string>
#include <utility>

#include "ImgSize/ImageKind.h"
#include "Mp4Tags/Mp4Tag.h"
#include "Platform/Console.h"
#include "Platform/TextEncoding.h"
#include "inkstamp/Branches.h"
#include "inkstamp/Cover.h"
#include "inkstamp/ReplayGain.h"

namespace {

// Type indicators of cover data; readers skip or misread a cover without one.
constexpr std::uint32_t kJpegData = 13;
constexpr std::uint32_t kPngData = 14;

// A whole decimal number (sign allowed), 0 for any other text; the item
// keeps its low 16 bits.
std::uint16_t Number(const std::string& text) {
    long value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end) return 0;
    return static_cast<std::uint16_t>(value);
}

// The cover's kind from its first bytes, not its name.
std::uint32_t CoverDataType(const std::vector<std::uint8_t>& bytes) {
    switch (ImgSize::ImageKindOf(bytes)) {
    case ImgSize::TImageKind::Jpeg:
        return kJpegData;
    case ImgSize::TImageKind::Png:
        return kPngData;
    case ImgSize::TImageKind::Unknown:
        break;
    }
    return 0;
}

void AddCover(Mp4Tags::TMP4Tag& tag, const std::string& cover_path) {
    const auto cover = TCoverFile::Open(cover_path);
    if (!cover) return;
    Mp4Tags::TMP4AtomData* data = tag.AddAtom("covr")->AddData();
    cover->SetPosition(0);
    data->Stream.CopyFrom(*cover, cover->Size());
    data->Stream.SetPosition(0);
    data->DataType = CoverDataType(data->Stream.Bytes());
}

}  // namespace

void RunMp4Branch(const TTags& tags, const std::string& output_path, TRunState& state) {
    Platform::WriteLine("Tag type to write is " + tags.TagType + ".");
    Mp4Tags::TMP4Tag tag;
    Platform::WriteLine("Starting to write tags.");
    tag.SetText("\u00A9nam", tags.Title);
    tag.SetText("\u00A9ART", tags.Artist);
    tag.SetText("\u00A9alb", tags.Album);
    tag.SetGenre(tags.Genre);
    tag.SetText("\u00A9day", tags.Date);
    tag.SetTrack(Number(tags.TrackNo), Number(tags.TrackTotal));
    tag.SetDisc(Number(tags.DiscNo), Number(tags.DiscTotal));
    const std::pair<const char*, const std::string*> text_items[] = {
        {"\u00A9cmt", &tags.Comment}, {"aART", &tags.AlbumArtist}, {"\u00A9wrt", &tags.Composer},
        {"sonm", &tags.NameSort},     {"soar", &tags.ArtistSort},  {"soaa", &tags.AlbumArtistSort},
        {"soal", &tags.AlbumSort},
    };
    for (const auto& [name, value] : text_items) tag.SetText(name, *value);

    AddCover(tag, tags.Cover);

    if (Platform::LowerAscii(tags.TagType) == "alac")
        for (const auto& [name, value] : ReplayGainFields(tags))
            if (!value->empty()) tag.SetFreeformText(name, *value);

    SaveAndReport([&tag](const std::string& path) { return tag.SaveToFile(path); }, output_path, state);
}
