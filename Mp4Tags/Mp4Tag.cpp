/*
 * Holds the items of a tag in memory and turns them into the bytes of an ilst atom. The tag owns
 * items, and each item owns its data atoms plus a mean and a name used by freeform items. Setters
 * find or create an item, and its first data atom takes the encoded value. Writing relies on sizes
 * computed beforehand, so the size and write methods must skip the same empty payloads. An item's
 * Index has to equal its position, because deletion goes by it.
 */
#include "Mp4Tags/Mp4Tag.h"

#include <utility>

#include "Platform/Endian.h"
#include "Platform/TextEncoding.h"

namespace Mp4Tags {

namespace {

constexpr std::string_view kFreeformMean = "com.apple.iTunes";

// The position of a name is the number SetGenre stores in a gnre item, so entries must not be
// reordered or removed. Blues is 1; the empty entry at 0 keeps the numbers in step.
constexpr std::array<std::string_view, Mp4GenreCount> kGenres{
    "",
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Trash Metal",
    "Anime",
    "JPop",
    "SynthPop",
};

}  // namespace

// An index past the table gives the same empty text as index 0, so callers cannot tell the two
// apart.
std::string_view Mp4GenreName(std::size_t index) { return index < kGenres.size() ? kGenres[index] : ""; }

// Returns the first match in table order; -1 tells SetGenre to store the text itself.
int GenreIndex(std::string_view text) {
    for (std::size_t i = 0; i < kGenres.size(); ++i)
        if (Platform::SameTextAscii(text, kGenres[i])) return static_cast<int>(i);
    return -1;
}

// --- data atoms ---

void TMP4AtomData::SetPayload(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
    // Clearing first keeps the tail of a longer old payload from surviving, and the rewind lets a
    // later read start at the first byte.
    Stream.Clear();
    Stream.WriteBytes(bytes);
    Stream.SetPosition(0);
    DataType = type;
}

bool TMP4AtomData::SetAsText(std::string_view text) {
    // The tag's encoding is reached through the item that owns this data atom. When a link of that
    // chain is null, UTF-8 is used.
    const Platform::TEncoding& encoding = Parent && Parent->Parent && Parent->Parent->TextEncoding
                                              ? *Parent->Parent->TextEncoding
                                              : Platform::TEncoding::UTF8();
    SetPayload(1, encoding.GetBytes(text));
    return true;
}

bool TMP4AtomData::SetAsInteger16(std::uint16_t value) {
    std::vector<std::uint8_t> bytes;
    Platform::PutBE16(bytes, value);
    SetPayload(0, bytes);
    return true;
}

bool TMP4AtomData::SetAsInteger48(std::uint32_t low, std::uint16_t high) {
    std::vector<std::uint8_t> bytes;
    // The high part goes first, so the two values form one big-endian 48-bit number. SetDisc
    // relies on this order.
    Platform::PutBE16(bytes, high);
    Platform::PutBE32(bytes, low);
    SetPayload(0, bytes);
    return true;
}

bool TMP4AtomData::SetAsInteger64(std::uint32_t low, std::uint32_t high) {
    std::vector<std::uint8_t> bytes;
    Platform::PutBE32(bytes, high);
    Platform::PutBE32(bytes, low);
    SetPayload(0, bytes);
    return true;
}

void TMP4AtomData::Clear() {
    Stream.Clear();
    DataType = 0;
}

// --- items ---

TMP4AtomData* TMP4Atom::AddData() {
    // Count() is read before the atom is appended, so the index passed on is the new atom's
    // position.
    DataAtoms.push_back(std::make_unique<TMP4AtomData>(this, Count()));
    return DataAtoms.back().get();
}

void TMP4Atom::Clear() {
    // The data atoms are destroyed, so pointers from AddData end here. Mean and name are members
    // and are only emptied; ID stays.
    DataAtoms.clear();
    MeanAtom.Clear();
    NameAtom.Clear();
}

// The item setters overwrite the first data atom and create it if there is none. Further data
// atoms of the same item keep their values.
TMP4AtomData& TMP4Atom::FirstData() { return DataAtoms.empty() ? *AddData() : *DataAtoms.front(); }

bool TMP4Atom::SetAsText(std::string_view text) { return FirstData().SetAsText(text); }
bool TMP4Atom::SetAsInteger16(std::uint16_t value) { return FirstData().SetAsInteger16(value); }
bool TMP4Atom::SetAsInteger48(std::uint32_t low, std::uint16_t high) { return FirstData().SetAsInteger48(low, high); }
bool TMP4Atom::SetAsInteger64(std::uint32_t low, std::uint32_t high) { return FirstData().SetAsInteger64(low, high); }

// Counts 8 bytes of header for mean, name and the item itself, and 16 for each data atom, which
// covers its header, type and Reserved. A single text of 4 bytes gives 4 + 16 + 8 = 28. An item
// without any payload has size 0, not 8, which marks it as not to be written.
std::uint32_t TMP4Atom::CalculateSize() const {
    std::uint64_t size = 0;
    if (MeanAtom.Stream.Bytes().size() > 0) size += MeanAtom.Stream.Bytes().size() + 8;
    if (NameAtom.Stream.Bytes().size() > 0) size += NameAtom.Stream.Bytes().size() + 8;
    for (const auto& data : DataAtoms)
        if (!data->Stream.Bytes().empty()) size += data->Stream.Bytes().size() + 16;
    if (size > 0) size += 8;
    return static_cast<std::uint32_t>(size);
}

// Appends exactly CalculateSize() bytes, or nothing and false for an empty item. A change to what
// is skipped or written here has to be made in CalculateSize too, or the size in the header no
// longer fits.
bool TMP4Atom::WriteTo(std::vector<std::uint8_t>& out) const {
    const std::uint32_t size = CalculateSize();
    if (size == 0) return false;
    Platform::PutBE32(out, size);
    out.insert(out.end(), ID.begin(), ID.end());
    // The order is fixed: mean, then name, then the data atoms.
    const std::pair<const char*, const TMP4Atommean*> named[] = {{"mean", &MeanAtom}, {"name", &NameAtom}};
    for (const auto& [type, atom] : named) {
        const auto& payload = atom->Stream.Bytes();
        if (payload.empty()) continue;
        PutAtomHeader(out, type, payload.size() + 8);
        out.insert(out.end(), payload.begin(), payload.end());
    }
    for (const auto& data : DataAtoms) {
        const auto& payload = data->Stream.Bytes();
        if (payload.empty()) continue;
        PutAtomHeader(out, "data", payload.size() + 16);
        Platform::PutBE32(out, data->DataType);
        out.insert(out.end(), data->Reserved.begin(), data->Reserved.end());
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return true;
}

// --- the tag ---

void TMP4Tag::Clear() {
    for (auto& atom : Atoms) atom->Clear();
    Atoms.clear();
}

TMP4Atom* TMP4Tag::AddAtom(const TAtomID& id) {
    // Items are held by pointer, so the returned address stays valid while the list grows, until
    // this item is deleted or the tag cleared.
    Atoms.push_back(std::make_unique<TMP4Atom>(id, this, Count()));
    return Atoms.back().get();
}

// Finds the first item with this ID. Freeform items share the ID "----", so SetFreeformText
// searches by mean and name instead.
TMP4Atom* TMP4Tag::FindAtom(const TAtomID& id) const {
    for (const auto& atom : Atoms)
        if (atom->ID == id) return atom.get();
    return nullptr;
}

bool TMP4Tag::DeleteAtom(std::int32_t index) {
    if (index < 0 || index >= Count()) return false;
    Atoms.erase(Atoms.begin() + index);
    // The items behind the gap moved down by one and are renumbered. Without this, a later
    // DeleteAtom(item->Index) would remove the wrong item.
    for (std::int32_t i = index; i < Count(); ++i) Atoms[static_cast<std::size_t>(i)]->Index = i;
    return true;
}

namespace {

TMP4Atom& FindOrAdd(TMP4Tag& tag, std::string_view name) {
    TMP4Atom* atom = tag.FindAtom(name);
    return atom ? *atom : *tag.AddAtom(name);
}

void DeleteFirst(TMP4Tag& tag, std::string_view name) {
    if (const TMP4Atom* atom = tag.FindAtom(name)) tag.DeleteAtom(atom->Index);
}

}  // namespace

bool TMP4Tag::SetText(std::string_view name, std::string_view text) {
    // Empty text means no item: the first one of that name is removed, and having none to remove
    // also counts as success. The integer setters differ, as they store a zero like any other
    // value.
    if (text.empty()) {
        DeleteFirst(*this, name);
        return true;
    }
    return FindOrAdd(*this, name).SetAsText(text);
}

bool TMP4Tag::SetInteger16(std::string_view name, std::uint16_t value) {
    return FindOrAdd(*this, name).SetAsInteger16(value);
}
bool TMP4Tag::SetInteger48(std::string_view name, std::uint32_t low, std::uint16_t high) {
    return FindOrAdd(*this, name).SetAsInteger48(low, high);
}
bool TMP4Tag::SetInteger64(std::string_view name, std::uint32_t low, std::uint32_t high) {
    return FindOrAdd(*this, name).SetAsInteger64(low, high);
}

bool TMP4Tag::SetTrack(std::uint16_t number, std::uint16_t total) {
    if (number == 0 && total == 0) {
        DeleteFirst(*this, "trkn");
        return true;
    }
    // Track 3 of 12 passes 3 as the high part and 12 << 16 as the low part, giving the bytes 00 00
    // 00 03 00 0C 00 00.
    return SetInteger64("trkn", std::uint32_t{total} << 16, number);
}

bool TMP4Tag::SetDisc(std::uint16_t number, std::uint16_t total) {
    if (number == 0 && total == 0) {
        DeleteFirst(*this, "disk");
        return true;
    }
    // Disc 1 of 2 gives 00 00 00 01 00 02: the same layout as a track, without the two zero bytes
    // at the end.
    return SetInteger48("disk", std::uint32_t{number} << 16 | total, 0);
}

bool TMP4Tag::SetGenre(std::string_view text) {
    const int index = GenreIndex(text);
    // A genre from the table is stored as its number, any other as text in a different item.
    if (index >= 0) return SetInteger16("gnre", static_cast<std::uint16_t>(index));
    return SetText("\u00A9gen", text);
}

bool TMP4Tag::SetFreeformText(std::string_view name, std::string_view text) {
    const std::vector<std::uint8_t> mean = TextEncoding->GetBytes(kFreeformMean);
    const std::vector<std::uint8_t> key = TextEncoding->GetBytes(name);
    // Version and flags (four zero bytes) lead the mean and name payloads.
    auto with_full_header = [](const std::vector<std::uint8_t>& bytes) {
        std::vector<std::uint8_t> out(4, 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    TMP4Atom* item = nullptr;
    // Mean and name are compared byte for byte with their four leading zeros, so a name that
    // differs only in case is another item. The stored payloads must be built by the same helper
    // to be found again.
    for (const auto& atom : Atoms)
        if (AtomIDEquals(atom->ID, "----") && atom->MeanAtom.Stream.Bytes() == with_full_header(mean) &&
            atom->NameAtom.Stream.Bytes() == with_full_header(key)) {
            item = atom.get();
            break;
        }
    if (text.empty()) {
        if (item) DeleteAtom(item->Index);
        return true;
    }
    // A new item gets its mean and name before the text; an existing one has only its text
    // replaced.
    if (!item) {
        item = AddAtom("----");
        item->MeanAtom.Stream.WriteBytes(with_full_header(mean));
        item->NameAtom.Stream.WriteBytes(with_full_header(key));
    }
    return item->SetAsText(text);
}

std::uint64_t TMP4Tag::CalculateTagSize() const {
    std::uint64_t size = 0;
    for (const auto& atom : Atoms) size += atom->CalculateSize();
    // The 8 bytes are the header of ilst. Two items of 28 bytes give 64; a tag with nothing to
    // write gives 0, which PlanMp4Save refuses as an item list size.
    return size > 0 ? size + 8 : 0;
}

std::vector<std::uint8_t> TMP4Tag::BuildItemList(std::size_t extra_capacity) const {
    std::vector<std::uint8_t> out;
    const std::uint64_t size = CalculateTagSize();
    if (size == 0) return out;
    // extra_capacity is reserved but not filled, so a caller can append that many bytes without a
    // reallocation.
    out.reserve(static_cast<std::size_t>(size) + extra_capacity);
    PutAtomHeader(out, "ilst", size);
    // Items without payload append nothing and were counted as 0, so the result of WriteTo needs
    // no check.
    for (const auto& atom : Atoms) atom->WriteTo(out);
    return out;
}

}  // namespace Mp4Tags
