// The values of a tags file, one text field per key.
#pragma once

#include <string>

// Carries the tags file's values from its reader to the branches as unparsed text: track and disc
// numbers stay strings, and the cover is a path that the WMA branch opens for itself.
struct TTags {
    std::string TagType;
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Genre;
    std::string Date;
    std::string TrackNo;
    std::string TrackTotal;
    std::string DiscNo;
    std::string DiscTotal;
    std::string Comment;
    std::string AlbumArtist;
    std::string Composer;
    std::string NameSort;
    std::string ArtistSort;
    std::string AlbumArtistSort;
    std::string AlbumSort;
    std::string Cover;
    std::string ReplayGainAlbumGain;
    std::string ReplayGainAlbumPeak;
    std::string ReplayGainTrackGain;
    std::string ReplayGainTrackPeak;
};
