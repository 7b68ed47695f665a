/*
 * Edits the ordered item list of a tag and measures it. New items go through AddFrame, which ties
 * each one to this tag, while replacements keep the item's place. The list holds owning pointers,
 * so a returned item stays valid until it is deleted, but a deletion shifts the indexes behind it.
 * Sizes are computed from the current items, not taken from the Size field that loading fills.
 */
#include "ApeTags/ApeTag.h"

#include <algorithm>
#include <limits>

#include "Platform/TextEncoding.h"

namespace ApeTags {

namespace {
// Bytes an item takes besides its key and value: value size, flags, NUL.
constexpr std::uint64_t kItemOverhead = 4 + 4 + 1;
}  // namespace

// Clear leaves TextEncoding alone, so its UTF-8 default has to be set here.
TAPEv2Tag::TAPEv2Tag() : TextEncoding(&Platform::TEncoding::UTF8()) { Clear(); }

TAPEv2Tag::~TAPEv2Tag() { Clear(); }

void TAPEv2Tag::Clear() {
    DeleteAllFrames();
    FileName.clear();
    Loaded = false;
    Version = 0;
    Flags = 0;
    Size = 0;
}

void TAPEv2Tag::DeleteAllFrames() { Frames.clear(); }

TAPEv2Frame* TAPEv2Tag::AddFrame(const std::string& key) {
    auto frame = std::make_unique<TAPEv2Frame>(*this);
    frame->Name = key;
    Frames.push_back(std::move(frame));
    return Frames.back().get();
}

TAPEv2Frame* TAPEv2Tag::AddTextFrame(const std::string& key, const std::string& text) {
    TAPEv2Frame* frame = AddFrame(key);
    if (frame) frame->SetAsText(text);
    return frame;
}

TAPEv2Frame* TAPEv2Tag::AddBinaryFrame(const std::string& key, Platform::TStream& source, std::uint32_t count) {
    const std::int64_t back = source.Position();
    if (static_cast<std::int64_t>(count) > source.Size() - back) return nullptr;
    TAPEv2Frame* frame = AddFrame(key);
    if (!frame) return nullptr;
    try {
        frame->Stream.CopyFrom(source, count);
    } catch (...) {
        // The new item is still the last one, so this removes exactly it and the list is as it was
        // before the call.
        Frames.pop_back();
        source.SetPosition(back);
        throw;
    }
    frame->Stream.SetPosition(0);
    frame->Format = TAPEv2FrameKind::fkBinary;
    source.SetPosition(back);
    return frame;
}

bool TAPEv2Tag::BuildPictureValue(Platform::TStream& picture, const std::string& description,
                                  Platform::TMemoryStream& value) const {
    const std::vector<std::uint8_t> text = TextEncoding->GetBytes(description);
    const std::int64_t picture_size = picture.Size();
    // A value's size is written in 32 bits.
    if (static_cast<std::uint64_t>(picture_size) + text.size() + 1 > std::numeric_limits<std::uint32_t>::max())
        return false;
    value.Clear();
    value.WriteBytes(text);
    const std::uint8_t nul = 0;
    value.WriteBuffer(&nul, 1);
    picture.SetPosition(0);
    value.CopyFrom(picture, picture_size);
    picture.SetPosition(0);
    value.SetPosition(0);
    return true;
}

bool TAPEv2Tag::AddPictureFrame(const std::string& key, Platform::TStream& picture, const std::string& description) {
    Platform::TMemoryStream value;
    if (!BuildPictureValue(picture, description, value)) return false;
    // AddBinaryFrame copies from the current position of value, which BuildPictureValue left at 0.
    // The cast loses nothing, since larger values were refused there.
    return AddBinaryFrame(key, value, static_cast<std::uint32_t>(value.Size())) != nullptr;
}

bool TAPEv2Tag::SetPictureFrame(int index, Platform::TStream& picture, const std::string& description) {
    if (index < 0 || index >= Count()) return false;
    Platform::TMemoryStream value;
    if (!BuildPictureValue(picture, description, value)) return false;
    TAPEv2Frame& frame = *Frames[static_cast<std::size_t>(index)];
    // The value is built apart and moved in only now, so a refused picture leaves the item as it
    // was.
    frame.Stream = std::move(value);
    frame.Stream.SetPosition(0);
    // The value is a picture now, whatever the item held before: written
    // with the text kind, its bytes would make readers refuse the tag.
    frame.Format = TAPEv2FrameKind::fkBinary;
    return true;
}

bool TAPEv2Tag::DeleteFrame(int index) {
    if (index < 0 || index >= Count()) return false;
    Frames.erase(Frames.begin() + index);
    return true;
}

int TAPEv2Tag::FrameIndex(const std::string& key) const {
    for (std::size_t i = 0; i < Frames.size(); ++i)
        if (Frames[i]->Name == key) return static_cast<int>(i);
    return -1;
}

int TAPEv2Tag::FindFrame(const std::string& key, TAPEv2FrameKind kind, int from) const {
    for (int i = std::max(from, 0); i < Count(); ++i) {
        const TAPEv2Frame& frame = *Frames[static_cast<std::size_t>(i)];
        if ((kind == TAPEv2FrameKind::fkNone || frame.Format == kind) && Platform::SameTextAscii(frame.Name, key))
            return i;
    }
    return -1;
}

void TAPEv2Tag::KeepOnlyFrame(int index, const std::string& key, TAPEv2FrameKind kind) {
    if (index < 0 || index >= Count()) return;
    Frames[static_cast<std::size_t>(index)]->Name = key;
    // A deletion moves the next item into the freed index, so the search resumes at later, not
    // later + 1. With index 0 and further matches at 2, 3 and 5, it deletes at 2, at 2 again, then
    // at 3.
    for (int later = FindFrame(key, kind, index + 1); later >= 0; later = FindFrame(key, kind, later))
        DeleteFrame(later);
}

TAPEv2Frame* TAPEv2Tag::SetTextFrame(const std::string& key, const std::string& text, TAPEv2FrameKind kind) {
    const int index = FindFrame(key, kind);
    if (index < 0) return AddTextFrame(key, text);
    TAPEv2Frame* frame = Frames[static_cast<std::size_t>(index)].get();
    frame->SetAsText(text);
    // With kind fkBinary the item has just become text and no longer matches, yet it stays,
    // because KeepOnlyFrame searches only behind index.
    KeepOnlyFrame(index, key, kind);
    return frame;
}

void TAPEv2Tag::RemoveEmptyFrames() {
    // Runs from the end, so a deletion shifts only items already looked at.
    for (int i = Count() - 1; i >= 0; --i)
        if (Frames[static_cast<std::size_t>(i)]->Stream.Size() == 0) DeleteFrame(i);
}

// An item with a 5-byte key and a 10-byte value counts 9 + 5 + 10 = 24. The key is measured in
// encoded bytes, which can differ from the length of Name.
std::uint64_t TAPEv2Tag::ItemsSize64() const {
    std::uint64_t total = 0;
    for (const auto& frame : Frames)
        total += kItemOverhead + TextEncoding->GetBytes(frame->Name).size() +
                 static_cast<std::uint64_t>(frame->Stream.Size());
    return total;
}

// Keeps the low 32 bits of the sum: 4294967300 would come out as 4.
std::uint32_t TAPEv2Tag::CalculateItemsSize() const { return static_cast<std::uint32_t>(ItemsSize64()); }

std::uint32_t TAPEv2Tag::CalculateTagSize() const {
    return CalculateItemsSize() + static_cast<std::uint32_t>(kRecordSize);
}

}  // namespace ApeTags
