// The routes by which a save reaches an audio file, one row each: how a
// small file made by ffmpeg is brought into the state from which the save
// takes that route, the tags file of the save, and what the route does to the
// file (so a test can first check that the save really takes it).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "support/Bytes.h"

namespace savefaults {

// The file a route starts from.
enum class TStart {
    Untagged,         // as ffmpeg made it
    TaggedOnce,       // saved once by inkstamp, with a small cover
    TaggedOnceLarge,  // saved once by inkstamp, with a large cover
    ChunkInFront,     // an ID3 chunk in front of the audio chunk (tests/tools/add_id3_chunk.py)
};

// What the save does to the file.
enum class TShape {
    SameSize,  // in place: same inode, same size
    Grows,     // in place or appended: same inode, more bytes
    Shrinks,   // in place and cut: same inode, fewer bytes
    Rewrite,   // a new file renamed over the old one: another inode
};

enum class TCover { Small, Large };

// Where the audio is found in the start file, to compare it byte for byte.
enum class TAudio {
    Packets,       // from the first audio packet to the end of the last (ffprobe)
    PacketsToEnd,  // from the first audio packet to the end of the file (Ogg: every later page is audio)
    InFront,       // every byte of the untagged file, at the start (APEv2: ffmpeg decodes the tag as audio)
};

struct TRoute {
    const char* name;
    const char* type;  // the tags file's type
    const char* extension;
    const char* ffmpeg;  // output options of the untagged file
    TStart start;
    const char* title;  // the save's values: this title, an artist, a cover
    TCover cover;
    TShape shape;
    TAudio audio = TAudio::Packets;
};

extern const TRoute kRoutes[];
extern const std::size_t kRouteCount;

inline void PrintTo(const TRoute& route, std::ostream* os) { *os << route.name; }

// The files of one route in a folder: the start file, the tags file of the
// save and its cover.
struct TRouteFiles {
    std::string untagged;
    std::string start;
    std::string tags;
};

// Makes them in folder (which must exist); fails the test when a tool fails.
TRouteFiles MakeRouteFiles(const TRoute& route, const std::string& folder);

// The byte range of the start file that holds the audio and that no save on
// this route may change in place, and its bytes.
struct TAudioBytes {
    std::int64_t from = 0;
    std::int64_t to = 0;
    test::Bytes bytes;
};
TAudioBytes AudioBytesOf(const TRoute& route, const TRouteFiles& files);

// Whether the route may change bytes of the file in place (so that a save
// cut short may leave a file that is neither the old one nor the new one).
inline bool InPlace(const TRoute& route) { return route.shape != TShape::Rewrite; }

}  // namespace savefaults
