// Loading: the items of the APEv2 tag at the end of a file or stream.
#include <exception>
#include <memory>

#include "ApeTags/ApeItemWalk.h"
#include "ApeTags/ApeTag.h"
#include "ApeTags/ApeTagLocation.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/WalkCursor.h"

namespace ApeTags {

namespace {

// Puts a stream back at the position it had, on every exit.
class TPositionKeeper {
public:
    explicit TPositionKeeper(Platform::TStream& stream) : stream_(stream), position_(stream.Position()) {}
    ~TPositionKeeper() {
        try {
            stream_.SetPosition(position_);
        } catch (const std::exception&) {
        }
    }
    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
    Platform::TStream& stream_;
    std::int64_t position_;
};

}  // namespace

int TAPEv2Tag::LoadFromStream(Platform::TStream& stream) {
    Loaded = false;
    Clear();
    bool corrupt = false;
    try {
        TPositionKeeper keeper(stream);
        return LoadItems(stream, corrupt);
    } catch (const std::exception&) {
        return corrupt ? apeCorrupt : apeFailed;
    }
}

int TAPEv2Tag::LoadItems(Platform::TStream& stream, bool& corrupt) {
    const TAPEv2Location location = LocateAPEv2Tag(stream);
    if (!location.Found) return apeNoTag;
    TAPEv2Record footer;
    if (!ReadFooter(stream, location, footer)) return apeShortFooter;
    Version = footer.Version;
    Flags = footer.Flags;
    Size = footer.TagSize;
    if (Version != kVersion2 && Version != kVersion1) return apeBadVersion;
    if ((Flags & ~kFooterFlagsAllowed) != 0) return apeCorrupt;

    // A tag size that reaches before the start of the stream, or that does
    // not even cover the footer, cannot describe a tag.
    const std::int64_t first = FirstItemPosition(location, footer);
    if (first < 0) return apeCorrupt;
    stream.SetPosition(first);
    // Items lie between the first item and the footer; nothing past it is
    // read, whatever the sizes and the count claim.
    Platform::TWalkCursor cursor(first, location.FooterPosition);
    const int read_failed = apeFailed;
    std::vector<std::uint8_t> key;
    for (std::uint32_t i = 0; i < footer.ItemCount; ++i) {
        TAPEv2ItemHead head;
        if (!ReadItemHead(stream, cursor, head)) return corrupt ? apeCorrupt : read_failed;
        if ((head.Flags & kItemReservedBits) != 0) corrupt = true;
        if (head.ValueSize > Size) return apeCorrupt;
        if (!ReadItemKey(stream, cursor, key)) return corrupt ? apeCorrupt : read_failed;
        const std::uint32_t kind = head.Kind();
        if (kind == kItemKindText || kind == kItemKindBinary) {
            if (!cursor.Fits(head.ValueSize)) return corrupt ? apeCorrupt : read_failed;
            TAPEv2Frame* frame = AddFrame(TextEncoding->GetString(key));
            ReadItemValue(stream, cursor, head.ValueSize, &frame->Stream);
            frame->Stream.SetPosition(0);
            frame->Format = kind == kItemKindText ? TAPEv2FrameKind::fkText : TAPEv2FrameKind::fkBinary;
        } else {
            // External references are not kept; the reserved kind marks the
            // tag as corrupt.
            if (kind == kItemKindReserved) corrupt = true;
            if (!ReadItemValue(stream, cursor, head.ValueSize, nullptr)) return corrupt ? apeCorrupt : read_failed;
        }
        Loaded = true;
    }
    return apeOk;
}

int TAPEv2Tag::LoadFromFile(const std::string& file_name) {
    Clear();
    Loaded = false;
    if (!Platform::FileExists(file_name)) return apeCannotOpen;
    std::unique_ptr<Platform::TFileStream> file;
    try {
        file = std::make_unique<Platform::TFileStream>(file_name, Platform::FileOpenMode::Read);
    } catch (const std::exception&) {
        return apeCannotOpen;
    }
    const int result = LoadFromStream(*file);
    if (result == apeOk || result == apeBadVersion) FileName = file_name;
    return result;
}

}  // namespace ApeTags
