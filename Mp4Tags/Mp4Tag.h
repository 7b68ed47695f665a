// An MP4 item list held in memory: items ("\u00A9nam", "trkn", "covr", ...),
// each with its data atoms and, for freeform items ("----"), a mean and a
// name atom. The tag starts empty; SaveToFile replaces the file's item list
// (moov/udta/meta/ilst) with these items, keeping only the old items that
// describe the audio (Mp4KeptItems.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Mp4Tags/Mp4Atom.h"
#include "Platform/MemoryStream.h"
#include "Platform/TextEncoding.h"

namespace Mp4Tags {

// Result codes of SaveToFile.
enum TMp4Result : int {
    Mp4ResultOk = 0,
    Mp4ResultNoItems = 2,                // no item has anything to write; the file is not opened
    Mp4ResultCannotOpen = 4,             // missing, or cannot be opened for reading and writing
    Mp4ResultWriteFailed = 6,            // a write, flush or rename failed (a rebuild leaves the old file or the new
                                         // one; in place, the item list may be written in part)
    Mp4ResultCannotCreateTemporary = 8,  // no temporary file could be made beside the file; not written
    Mp4ResultInUse = 9,                  // another of our processes holds the file while it is read, or when it
                                         // must be rebuilt
    Mp4ResultStcoFailed = 11,            // a 32-bit chunk-offset table cannot be moved (lying count, overflow)
    Mp4ResultCo64Failed = 12,            // a 64-bit chunk-offset table cannot be moved (lying count)
    Mp4ResultNotMp4 = 13,                // no top-level moov atom
    Mp4ResultBadStructure = 14,  // an atom smaller than its header, past its parent, or a walk that cannot advance
    Mp4ResultFragmented = 15,    // an offset of a movie fragment cannot be moved with its media (a table of an
                                 // unknown version or cut short, a 32-bit offset past 32 bits)
    Mp4ResultTooLarge = 16,      // the item list does not fit its 32-bit size
    Mp4ResultFileChanged = 17,   // the file changed between the scan and the write; not written
    Mp4ResultFailed = 0xFFFF,
};

// Bytes of the zero-filled free atom written behind the items of a rebuilt
// item list (the atom is 8 bytes longer).
constexpr std::int32_t Mp4DefaultPadding = 4088;

class TMP4Atom;
class TMP4Tag;

// The payload of a freeform item's mean or name atom, written after its
// 8-byte header exactly as it stands (a caller that wants version and flags
// bytes puts them in).
class TMP4Atommean {
public:
    void Clear() { Stream.Clear(); }
    Platform::TMemoryStream Stream;
};
class TMP4Atomname : public TMP4Atommean {};

// One data atom of an item.
class TMP4AtomData {
public:
    TMP4AtomData(TMP4Atom* parent, std::int32_t index) : Parent(parent), Index(index) {}

    // Each replaces the whole payload and rewinds the stream.
    bool SetAsText(std::string_view text);                       // type 1, encoded text
    bool SetAsInteger16(std::uint16_t value);                    // type 0, 2 bytes
    bool SetAsInteger48(std::uint32_t low, std::uint16_t high);  // type 0, high word then low value
    bool SetAsInteger64(std::uint32_t low, std::uint32_t high);  // type 0, high half then low half
    void Clear();

    Platform::TMemoryStream Stream;
    std::uint32_t DataType = 0;
    std::array<std::uint8_t, 4> Reserved{};
    TMP4Atom* Parent;
    std::int32_t Index;

private:
    void SetPayload(std::uint32_t type, const std::vector<std::uint8_t>& bytes);
};

// One item of the list.
class TMP4Atom {
public:
    TMP4Atom(const TAtomID& id, TMP4Tag* parent, std::int32_t index) : ID(id), Parent(parent), Index(index) {}

    // A new, empty data atom of type 0 at the end.
    TMP4AtomData* AddData();
    std::int32_t Count() const { return static_cast<std::int32_t>(DataAtoms.size()); }
    // Frees the data atoms and empties the mean and name atoms.
    void Clear();

    // On the first data atom (added when there is none).
    bool SetAsText(std::string_view text);
    bool SetAsInteger16(std::uint16_t value);
    bool SetAsInteger48(std::uint32_t low, std::uint16_t high);
    bool SetAsInteger64(std::uint32_t low, std::uint32_t high);

    // The item atom as written; 0 when nothing of it would be written.
    std::uint32_t CalculateSize() const;
    // Appends the item atom; false (nothing appended) when its size is 0.
    bool WriteTo(std::vector<std::uint8_t>& out) const;

    TAtomID ID;
    TMP4Atommean MeanAtom;
    TMP4Atomname NameAtom;
    std::vector<std::unique_ptr<TMP4AtomData>> DataAtoms;
    TMP4Tag* Parent;
    std::int32_t Index;

private:
    TMP4AtomData& FirstData();
};

class TMP4Tag {
public:
    TMP4Tag() = default;
    ~TMP4Tag() { Clear(); }
    TMP4Tag(const TMP4Tag&) = delete;
    TMP4Tag& operator=(const TMP4Tag&) = delete;

    // --- the item list ---
    void Clear();
    std::int32_t Count() const { return static_cast<std::int32_t>(Atoms.size()); }
    // Always appends a new item of that type.
    TMP4Atom* AddAtom(const TAtomID& id);
    TMP4Atom* AddAtom(std::string_view name) { return AddAtom(TextToAtomID(name)); }
    // The first item of that type, or nullptr.
    TMP4Atom* FindAtom(const TAtomID& id) const;
    TMP4Atom* FindAtom(std::string_view name) const { return FindAtom(TextToAtomID(name)); }
    // Frees the item at index and closes the gap; false for an index outside the list.
    bool DeleteAtom(std::int32_t index);

    // --- setters ---
    // Non-empty text: the first item of that type (added when there is none)
    // holds it as UTF-8 text. Empty text removes the first item of that type.
    bool SetText(std::string_view name, std::string_view text);
    bool SetInteger16(std::string_view name, std::uint16_t value);
    bool SetInteger48(std::string_view name, std::uint32_t low, std::uint16_t high);
    bool SetInteger64(std::string_view name, std::uint32_t low, std::uint32_t high);
    // "trkn" / "disk"; both numbers 0 remove the item.
    bool SetTrack(std::uint16_t number, std::uint16_t total);
    bool SetDisc(std::uint16_t number, std::uint16_t total);
    // A genre of the standard list becomes "gnre" with its number, any other
    // text a "\u00A9gen" text item.
    bool SetGenre(std::string_view text);
    // A freeform item "----" with mean "com.apple.iTunes", the name and one
    // text data atom; replaces the text of a freeform item of that mean and
    // name; empty text removes it.
    bool SetFreeformText(std::string_view name, std::string_view text);

    // --- writing ---
    // The ilst atom's size: the items plus its 8-byte header; 0 without items to write.
    std::uint64_t CalculateTagSize() const;
    // The ilst atom as written, in a vector with room for extra_capacity
    // more bytes (the free atom a save puts behind it).
    std::vector<std::uint8_t> BuildItemList(std::size_t extra_capacity = 0) const;
    // Replaces the item list of an existing MP4 file; returns a TMp4Result.
    // The file is changed in place when the new list fits the room of the
    // old one and the free space behind it, and otherwise rebuilt beside the
    // original and renamed over it; on any failure it is left as it was.
    int SaveToFile(const std::string& FileName);

    std::string FileName;
    std::vector<std::unique_ptr<TMP4Atom>> Atoms;
    std::int32_t DefaultPadding = Mp4DefaultPadding;
    const Platform::TEncoding* TextEncoding = &Platform::TEncoding::UTF8();
};

// The standard genre list: entry 0 is empty, entry n + 1 is ID3v1 genre n.
constexpr std::size_t Mp4GenreCount = 149;
std::string_view Mp4GenreName(std::size_t index);
// The index of the genre (ASCII letters compared in any case, nothing
// trimmed), or -1 when the text is not in the list.
int GenreIndex(std::string_view text);

}  // namespace Mp4Tags
