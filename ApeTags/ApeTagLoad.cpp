// Loading: the items of the APEv2 tag at the end of a file or stream.
#include <exception>
#include <memory>
#include <vector>

#include "ApeTags/ApeItemWalk.h"
#include "ApeTags/ApeTag.h"
#include "ApeTags/ApeTagLocation.h"
#include "Platform/Exceptions.h"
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
        } catch (const Platform::Exception&) {
            // A seek refused on the way out: the result stands.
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

namespace {

// A read that fails on the way: the tag is corrupt when an item already
// said so, else the failure is an unexpected one.
int ReadFailure(bool corrupt) { return corrupt ? apeCorrupt : apeFailed; }

// The footer of the stream's tag into the tag's Version, Flags and Size,
// and where its first item lies. apeOk when its claims describe a tag.
int LoadFooter(TAPEv2Tag& tag, Platform::TStream& stream, TAPEv2Location& location, TAPEv2Record& footer,
               std::int64_t& first) {
    location = LocateAPEv2Tag(stream);
    if (!location.Found) return apeNoTag;
    if (!ReadFooter(stream, location, footer)) return apeShortFooter;
    tag.Version = footer.Version;
    tag.Flags = footer.Flags;
    tag.Size = footer.TagSize;
    if (tag.Version != kVersion2 && tag.Version != kVersion1) return apeBadVersion;
    if ((tag.Flags & ~kFooterFlagsAllowed) != 0) return apeCorrupt;
    // A tag size that reaches before the start of the stream, or that does
    // not even cover the footer, cannot describe a tag.
    first = FirstItemPosition(location, footer);
    return first < 0 ? apeCorrupt : apeOk;
}

// The item at the cursor: a text or binary item is appended to the tag, an
// external reference is passed over, the reserved kind marks the tag as
// corrupt. apeOk when the walk goes on.
int LoadItem(TAPEv2Tag& tag, Platform::TStream& stream, Platform::TWalkCursor& cursor, std::vector<std::uint8_t>& key,
             bool& corrupt) {
    TAPEv2ItemHead head;
    if (!ReadItemHead(stream, cursor, head)) return ReadFailure(corrupt);
    if ((head.Flags & kItemReservedBits) != 0) corrupt = true;
    if (head.ValueSize > tag.Size) return apeCorrupt;
    if (!ReadItemKey(stream, cursor, key)) return ReadFailure(corrupt);
    const std::uint32_t kind = head.Kind();
    if (kind != kItemKindText && kind != kItemKindBinary) {
        if (kind == kItemKindReserved) corrupt = true;
        return ReadItemValue(stream, cursor, head.ValueSize, nullptr) ? apeOk : ReadFailure(corrupt);
    }
    if (!cursor.Fits(head.ValueSize)) return ReadFailure(corrupt);
    TAPEv2Frame* frame = tag.AddFrame(tag.TextEncoding->GetString(key));
    ReadItemValue(stream, cursor, head.ValueSize, &frame->Stream);
    frame->Stream.SetPosition(0);
    frame->Format = kind == kItemKindText ? TAPEv2FrameKind::fkText : TAPEv2FrameKind::fkBinary;
    return apeOk;
}

}  // namespace

int TAPEv2Tag::LoadItems(Platform::TStream& stream, bool& corrupt) {
    TAPEv2Location location;
    TAPEv2Record footer;
    std::int64_t first = -1;
    if (const int result = LoadFooter(*this, stream, location, footer, first); result != apeOk) return result;
    stream.SetPosition(first);
    // Items lie between the first item and the footer; nothing past it is
    // read, whatever the sizes and the count claim.
    Platform::TWalkCursor cursor(first, location.FooterPosition);
    std::vector<std::uint8_t> key;
    for (std::uint32_t i = 0; MoreItems(cursor, i, footer.ItemCount); ++i) {
        if (const int result = LoadItem(*this, stream, cursor, key, corrupt); result != apeOk) return result;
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
    } catch (const Platform::EFOpenError&) {
        return apeCannotOpen;
    }
    const int result = LoadFromStream(*file);
    if (result == apeOk || result == apeBadVersion) FileName = file_name;
    return result;
}

}  // namespace ApeTags
