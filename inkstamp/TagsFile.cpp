/*
 * Reads a whole tags file into memory, decodes it to text and looks up each field through one
 * table that pairs a record member with an INI section and key. ReadTagsFile handles the file and
 * passes the bytes to ReadTagsText, which fills the record before it checks the type, so a false
 * answer can still come with filled fields.
 */
#include "inkstamp/TagsFile.h"

#include <array>
#include <utility>

#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/IniFile.h"
#include "Platform/TextEncoding.h"
#include "inkstamp/TagKinds.h"

namespace {

struct FieldKey {
    std::string TTags::*field;
    const char* section;
    const char* key;
};

// The count must match the rows: with fewer rows the spare entries would hold null pointers, which
// the reading loop would follow.
const std::array<FieldKey, 22> kFields{{
    {&TTags::TagType, "taginfo", "type"},
    {&TTags::Title, "tag", "Title"},
    {&TTags::Artist, "tag", "Artist"},
    {&TTags::Album, "tag", "Album"},
    {&TTags::Genre, "tag", "Genre"},
    {&TTags::Date, "tag", "Date"},
    {&TTags::TrackNo, "tag", "TrackNo"},
    {&TTags::TrackTotal, "tag", "TrackTotal"},
    {&TTags::DiscNo, "tag", "DiscNo"},
    {&TTags::DiscTotal, "tag", "DiscTotal"},
    {&TTags::Comment, "tag", "Comment"},
    {&TTags::AlbumArtist, "tag", "AlbumArtist"},
    {&TTags::Composer, "tag", "Composer"},
    {&TTags::NameSort, "tag", "NameSort"},
    {&TTags::ArtistSort, "tag", "ArtistSort"},
    {&TTags::AlbumArtistSort, "tag", "AlbumArtistSort"},
    {&TTags::AlbumSort, "tag", "AlbumSort"},
    {&TTags::Cover, "tag", "Cover"},
    {&TTags::ReplayGainAlbumGain, "tag", "REPLAYGAIN_ALBUM_GAIN"},
    {&TTags::ReplayGainAlbumPeak, "tag", "REPLAYGAIN_ALBUM_PEAK"},
    {&TTags::ReplayGainTrackGain, "tag", "REPLAYGAIN_TRACK_GAIN"},
    {&TTags::ReplayGainTrackPeak, "tag", "REPLAYGAIN_TRACK_PEAK"},
}};

}  // namespace

bool ReadTagsText(const std::vector<unsigned char>& bytes, TTags& tags) {
    const Platform::TIniText ini(Platform::DecodeTextFile(bytes));
    for (const auto& f : kFields) tags.*f.field = ini.ReadString(f.section, f.key);
    return FindTagKind(tags.TagType) != nullptr;
}

bool ReadTagsFile(const std::string& path, TTags& tags) {
    if (!Platform::FileExists(path)) {
        // Clears what an earlier read may have left in the caller's record.
        tags = TTags{};
        return false;
    }
    Platform::TFileStream file(path, Platform::FileOpenMode::Read);
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    // Only the bytes got are appended, and a read of 0 ends the loop.
    for (std::size_t got; (got = file.Read(block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + got);
    return ReadTagsText(bytes, tags);
}
