/*
 * Keeps a tag as an ordered list of frames it owns and computes the sizes that writing it needs.
 * Text IDs are turned into four bytes first, so adding and lookup compare the same form. Sizes are
 * recomputed from the frames' streams at each call and so follow later content changes.
 */
#include "Id3v2Tags/Id3v2Tag.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Id3v2 {

TID3v2Frame::TID3v2Frame(const std::uint8_t (&id)[4]) { std::memcpy(ID, id, sizeof ID); }
TID3v2Frame::~TID3v2Frame() = default;

bool TID3v2Frame::HasValidID() const {
    return std::all_of(std::begin(ID), std::end(ID),
                       [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A short ID such as "TT2" ends in a zero byte, which HasValidID refuses, so its frame stays in
// the list but is not written.
void FrameIdFromText(std::string_view text, std::uint8_t (&id)[4]) {
    for (std::size_t i = 0; i < 4; ++i) id[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}

TID3v2Tag::TID3v2Tag() { Clear(); }

TID3v2Tag::~TID3v2Tag() { Clear(); }

void TID3v2Tag::Clear() {
    DeleteAllFrames();
    MajorVersion = 3;
    MinorVersion = 0;
    HeaderFlags = 0;
    Unsynchronised = false;
    Experimental = false;
    PaddingToWrite = 0;
    DefaultPadding = 4096;
}

void TID3v2Tag::DeleteAllFrames() { frames_.clear(); }

int TID3v2Tag::AddFrame(std::string_view id) {
    std::uint8_t bytes[4];
    FrameIdFromText(id, bytes);
    return AddFrame(bytes);
}

// Duplicate IDs are accepted; FrameIndex then finds the first.
int TID3v2Tag::AddFrame(const std::uint8_t (&id)[4]) {
    try {
        frames_.push_back(std::make_unique<TID3v2Frame>(id));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return FrameCount() - 1;
}

int TID3v2Tag::FrameIndex(const std::uint8_t (&id)[4]) const {
    for (std::size_t i = 0; i < frames_.size(); ++i)
        if (std::memcmp(frames_[i]->ID, id, 4) == 0) return static_cast<int>(i);
    return -1;
}

int TID3v2Tag::FrameIndex(std::string_view id) const {
    std::uint8_t bytes[4];
    FrameIdFromText(id, bytes);
    return FrameIndex(bytes);
}

// Content plus the extra bytes its flags call for, without the frame header. In version 4, 100
// content bytes with a group byte and a data length give 105.
std::uint64_t TID3v2Tag::CalculateFrameSize(int index) {
    TID3v2Frame& f = Frame(index);
    std::uint64_t size = static_cast<std::uint64_t>(f.Stream.Size());
    if (MajorVersion == 3) {
        if (f.Compressed || f.DataLengthIndicator) size += 4;
        if (f.Encrypted) size += 1;
        if (f.GroupingIdentity) size += 1;
    } else if (MajorVersion > 3) {
        if (f.GroupingIdentity) size += 1;
        if (f.Encrypted) size += 1;
        if (f.DataLengthIndicator) size += 4;
    }
    return size;
}

std::uint64_t TID3v2Tag::CalculateTagSize(std::uint64_t padding) {
    std::uint64_t size = 10 + padding;
    if (MajorVersion < 3) return size;
    for (int i = 0; i < FrameCount(); ++i)
        if (Frame(i).IsWritten()) size += 10 + CalculateFrameSize(i);
    return size;
}

// Content bytes alone, without headers or flag extras; empty frames add nothing.
std::uint64_t TID3v2Tag::CalculateTotalFramesSize() {
    std::uint64_t size = 0;
    for (auto& f : frames_)
        if (f->HasValidID()) size += static_cast<std::uint64_t>(f->Stream.Size());
    return size;
}

}  // namespace Id3v2
