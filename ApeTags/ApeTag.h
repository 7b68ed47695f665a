// An APEv2 tag held in memory as an ordered list of items, loaded from and
// saved into the end of a file (before an optional ID3v1 block, and a
// Lyrics3v2 block in front of that).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ApeTags/ApeFrame.h"
#include "ApeTags/ApeRecord.h"
#include "Platform/Stream.h"
#include "Platform/TextEncoding.h"

namespace ApeTags {

// Result codes of LoadFromFile, LoadFromStream and SaveToFile.
enum TAPEv2Result : int {
    apeOk = 0,
    apeNoTag = 1,          // no "APETAGEX" footer where one is looked for
    apeNothingToSave = 2,  // no item with a value is left to write
    apeCannotOpen = 4,     // the file is missing or cannot be opened
    apeCorrupt = 7,        // the tag does not hold together
    apeBadVersion = 8,     // version neither 1000 nor 2000
    apeShortFooter = 9,    // footer cut short; on saving also reserved bytes set
    apeFailed = 0xFFFF,    // any other failure
};

class TAPEv2Tag {
public:
    TAPEv2Tag();
    ~TAPEv2Tag();
    TAPEv2Tag(const TAPEv2Tag&) = delete;
    TAPEv2Tag& operator=(const TAPEv2Tag&) = delete;

    // Frees every item and forgets what was loaded; keeps TextEncoding.
    void Clear();
    void DeleteAllFrames();

    // Loading and saving never throw: every failure is a result code.
    int LoadFromFile(const std::string& file_name);
    // Reads the tag at the end of the stream; the stream's position is put
    // back where it was on every exit.
    int LoadFromStream(Platform::TStream& stream);
    // Writes the tag in place of the file's APEv2 tag (or appends it),
    // keeping a Lyrics3v2 block and an ID3v1 block behind it byte for byte;
    // bytes before the old tag are never written.
    int SaveToFile(const std::string& file_name);

    // Appends an empty item; nullptr when it cannot be added.
    TAPEv2Frame* AddFrame(const std::string& key);
    // Appends a text item, also when an item with that key exists.
    TAPEv2Frame* AddTextFrame(const std::string& key, const std::string& text);
    // Appends a binary item of count bytes from the source's position; the
    // source is put back. nullptr (nothing added) when fewer bytes are left.
    TAPEv2Frame* AddBinaryFrame(const std::string& key, Platform::TStream& source, std::uint32_t count);
    // Appends a picture item: the description in TextEncoding, a NUL, then
    // the whole picture stream. The picture stream is rewound.
    bool AddPictureFrame(const std::string& key, Platform::TStream& picture, const std::string& description);
    // Replaces the value of the item at index with a picture value; the
    // item becomes a binary item.
    bool SetPictureFrame(int index, Platform::TStream& picture, const std::string& description);
    bool DeleteFrame(int index);
    // Index of the first item whose key equals key exactly; -1 if none.
    int FrameIndex(const std::string& key) const;
    // Index of the first item from index from on whose key equals key in
    // any letter case (APEv2 keys do not depend on it) and, unless kind is
    // fkNone, whose value is of that kind; -1 if none.
    int FindFrame(const std::string& key, TAPEv2FrameKind kind = TAPEv2FrameKind::fkNone, int from = 0) const;
    // Makes the item at index the only one that FindFrame(key, kind) finds:
    // it takes key as spelt here, and every later such item is deleted.
    void KeepOnlyFrame(int index, const std::string& key, TAPEv2FrameKind kind = TAPEv2FrameKind::fkNone);
    // The first item that FindFrame(key, kind) finds takes the text in its
    // place, and KeepOnlyFrame makes it the only one; without such an item
    // a text item is appended.
    TAPEv2Frame* SetTextFrame(const std::string& key, const std::string& text,
                              TAPEv2FrameKind kind = TAPEv2FrameKind::fkNone);
    // Deletes every item whose value is empty.
    void RemoveEmptyFrames();
    int Count() const { return static_cast<int>(Frames.size()); }

    // Bytes of all items (4 + 4 + key + 1 + value each), and that plus the
    // footer. Both are 32-bit as written; SaveToFile refuses a tag whose
    // true size does not fit.
    std::uint32_t CalculateItemsSize() const;
    std::uint32_t CalculateTagSize() const;

    std::string FileName;
    bool Loaded = false;
    std::uint32_t Version = 0;
    std::uint32_t Flags = 0;
    std::uint32_t Size = 0;
    std::vector<std::unique_ptr<TAPEv2Frame>> Frames;
    const Platform::TEncoding* TextEncoding;

private:
    int LoadItems(Platform::TStream& stream, bool& corrupt);
    bool BuildPictureValue(Platform::TStream& picture, const std::string& description,
                           Platform::TMemoryStream& value) const;
    std::uint64_t ItemsSize64() const;
    std::vector<std::uint8_t> BuildTagBytes() const;
};

}  // namespace ApeTags
