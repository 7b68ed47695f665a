// One item of an APEv2 tag: a key and the value bytes as they are written.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/MemoryStream.h"

namespace ApeTags {

class TAPEv2Tag;

enum class TAPEv2FrameKind : std::uint8_t {
    fkNone = 0,    // not set yet
    fkText = 1,    // text in the owning tag's TextEncoding, no mark, no terminator
    fkBinary = 2,  // raw bytes (pictures)
};

class TAPEv2Frame {
public:
    explicit TAPEv2Frame(TAPEv2Tag& owner) : Tag(&owner) {}
    ~TAPEv2Frame() = default;
    TAPEv2Frame(const TAPEv2Frame&) = delete;
    TAPEv2Frame& operator=(const TAPEv2Frame&) = delete;

    // Replaces the value with the text in the owner's encoding and rewinds
    // the value stream; the item becomes a text item.
    bool SetAsText(const std::string& text);

    std::string Name;
    TAPEv2FrameKind Format = TAPEv2FrameKind::fkNone;
    Platform::TMemoryStream Stream;  // the value bytes
    TAPEv2Tag* Tag;                  // the owning tag, not owned
};

}  // namespace ApeTags
