// Where a save puts a new APEv2 tag, decided from numbers the file showed,
// with no file at hand: over the old tag once it is proven, in front of an
// ID3v1 block (and a Lyrics3v2 block before it), or at the end; and where
// the file is cut behind it.
#pragma once

#include <cstdint>

#include "ApeTags/ApeRecord.h"

namespace ApeTags {

// What the file showed when the save looked at it.
struct TApeSaveFacts {
    std::int64_t FileSize = 0;
    bool HasId3v1 = false;            // the last 128 bytes are an ID3v1 block, kept behind the tag
    std::int64_t Lyrics3Size = 0;     // a Lyrics3v2 block before the ID3v1 block, kept behind the tag
    bool TagFound = false;            // "APETAGEX" where a footer is looked for
    bool FooterComplete = false;      // the 24 bytes after the footer's preamble could be read
    TAPEv2Record Footer;              // when FooterComplete
    std::int64_t VerifiedStart = -1;  // the old tag's start, -1 unless proven (VerifiedTagStart)
};

struct TApeSavePlan {
    int Result = 0;            // a TAPEv2Result; anything but apeOk: nothing is written
    std::int64_t WriteAt = 0;  // the new tag, and the kept Lyrics3v2 and ID3v1 blocks after it, go here
    std::int64_t CutAt = -1;   // the file's new end when the old one lies past it; -1: nothing is cut
};

// tag_size is the size of the new tag, header and footer included. An old
// tag is replaced only when its footer is complete, its reserved field is
// zero, its version is 1000 or 2000, its flags are known and its start is
// proven; otherwise the save is refused with the code of the first check
// that fails, in that order.
TApeSavePlan PlanApeSave(const TApeSaveFacts& facts, std::int64_t tag_size);

}  // namespace ApeTags
