/*
 * Keeps the attribute list of one ASF file in memory and writes the file's header anew from it.
 * Open reads and parses the header object and fills attributes_; counting, lookup, deletion and
 * addition then touch only that list, so nothing reaches the disk before Flush. Flush builds a
 * header from the parsed header_ and the list, has a save plan choose between patching in place
 * and rewriting, and then takes its state again from the header that was saved. Failures of the
 * file itself are also kept in save_failure_, which outlives Close.
 */
#include "WmaTags/MetadataEditor.h"

#include <new>

#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/SaveRoute.h"
#include "WmaTags/AsfSavePlan.h"

namespace WmaTags {

namespace {

// A mask for the lowest bit of the flags field: flags of 3 count as broadcast, flags of 2 do not.
constexpr std::uint32_t kBroadcastFlag = 1;

// The editor's status for a failure of the save route.
TEditorStatus StatusOf(Platform::TSaveFailure failure) {
    switch (failure) {
    case Platform::TSaveFailure::None:
        return TEditorStatus::Ok;
    // Both in-use failures become one status; a caller that must tell them apart asks SaveFailure.
    case Platform::TSaveFailure::InUse:
    case Platform::TSaveFailure::InUseInPlace:
        return TEditorStatus::InUse;
    case Platform::TSaveFailure::CannotOpen:
        return TEditorStatus::CannotOpen;
    case Platform::TSaveFailure::CannotCreateTemporary:
        return TEditorStatus::CannotCreateTemporary;
    case Platform::TSaveFailure::Changed:
        return TEditorStatus::FileChanged;
    // Leaves the switch for the return below it, which also gives a failure value without a case
    // of its own a status.
    case Platform::TSaveFailure::WriteFailed:
        break;
    }
    return TEditorStatus::WriteFailed;
}

// The first file properties object decides; a header without one counts as not broadcast.
bool Broadcast(const TAsfHeader& header) {
    for (const TAsfObject& child : header.Children)
        if (child.Is(AsfId::FileProperties))
            return Platform::GetLE32(child.Bytes.data() + kFlagsOffset) & kBroadcastFlag;
    return false;
}

}  // namespace

// Fills the members step by step and sets open_ last, so a failure on the way leaves some of them
// filled while the editor still counts as closed. Open clears up after such a failure.
TEditorStatus TMetadataEditor::Load(const std::string& path) {
    try {
        // The stream lives only inside this block. Parsing below works on the bytes already read,
        // and Flush later hands the same bytes over as what the file must still begin with.
        Platform::TFileStream file(path, Platform::FileOpenMode::Read);
        file_size_ = file.Size();
        header_bytes_ = ReadHeaderObject(file);
    } catch (const Platform::EReadFailed& error) {
        save_failure_ = Platform::SaveFailureOf(error);
        return StatusOf(save_failure_);
    } catch (const Platform::EFOpenError& error) {
        save_failure_ = Platform::SaveFailureOf(error);
        return StatusOf(save_failure_);
    } catch (const Platform::Exception&) {
        return TEditorStatus::NotAsf;
    }
    try {
        header_ = ParseHeader(header_bytes_);
        attributes_ = ReadAttributes(header_);
    } catch (const Platform::Exception&) {
        return TEditorStatus::NotAsf;
    }
    if (attributes_.size() > 0xFFFF) return TEditorStatus::NotAsf;  // more than the calls can count
    // Checked only after parsing, since the flag sits in a child object of the header.
    if (Broadcast(header_)) return TEditorStatus::Broadcast;
    languages_ = LanguageCount(header_);
    path_ = path;
    open_ = true;
    return TEditorStatus::Ok;
}

// The caller must Close before opening another file; a second Open is refused and leaves the open
// file's list and save_failure_ untouched.
TEditorStatus TMetadataEditor::Open(const std::string& path) {
    if (open_) return TEditorStatus::AlreadyOpen;
    save_failure_ = Platform::TSaveFailure::None;
    try {
        const TEditorStatus status = Load(path);
        // Drops whatever Load had filled in. Close does not reset save_failure_, so SaveFailure
        // still tells the reason after a failed Open.
        if (status != TEditorStatus::Ok) Close();
        return status;
    } catch (const std::bad_alloc&) {  // Load reports the platform's failures itself
        Close();
        return TEditorStatus::NotAsf;
    }
}

// May be called at any time: it clears the state either way, and NotOpen only reports that there
// was nothing to close. The size and the language count stay behind, but they are not used until
// the next Load has set them.
TEditorStatus TMetadataEditor::Close() {
    const bool was_open = open_;
    open_ = false;
    path_.clear();
    header_bytes_.clear();
    header_ = {};
    attributes_.clear();
    return was_open ? TEditorStatus::Ok : TEditorStatus::NotOpen;
}

// Turns an index within a stream into a place in attributes_, or -1. With attributes of streams 0,
// 2, 0, index 1 of stream 0 is place 2, while index 1 over all streams is place 1.
std::ptrdiff_t TMetadataEditor::Position(std::uint16_t stream, std::uint16_t index) const {
    std::uint16_t seen = 0;
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (stream != kAllStreams && attributes_[i].Stream != stream) continue;
        // Counts each attribute that passed the stream test, whether or not it is the one wanted.
        // The list never exceeds 65535 entries, so the 16-bit counter cannot wrap round to a false
        // match.
        if (seen++ == index) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

TEditorStatus TMetadataEditor::GetAttributeCountEx(std::uint16_t stream, std::uint16_t* count) const {
    if (!open_) return TEditorStatus::NotOpen;
    if (!count || (stream > kMaxStream && stream != kAllStreams)) return TEditorStatus::InvalidArgument;
    std::size_t n = 0;
    for (const TAsfAttribute& attribute : attributes_)
        if (stream == kAllStreams || attribute.Stream == stream) ++n;
    *count = static_cast<std::uint16_t>(n);
    return TEditorStatus::Ok;
}

// The pointer leads into attributes_, so an addition, a deletion, a Flush or a Close may leave it
// dangling.
const TAsfAttribute* TMetadataEditor::GetAttribute(std::uint16_t stream, std::uint16_t index) const {
    const std::ptrdiff_t at = open_ ? Position(stream, index) : -1;
    return at < 0 ? nullptr : &attributes_[static_cast<std::size_t>(at)];
}

// Later attributes of the same stream move down by one index, so a caller deleting several should
// go from the highest index to the lowest.
TEditorStatus TMetadataEditor::DeleteAttribute(std::uint16_t stream, std::uint16_t index) {
    if (!open_) return TEditorStatus::NotOpen;
    const std::ptrdiff_t at = Position(stream, index);
    if (at < 0) return TEditorStatus::NoSuchAttribute;
    attributes_.erase(attributes_.begin() + at);
    return TEditorStatus::Ok;
}

TEditorStatus TMetadataEditor::AddAttribute(std::uint16_t stream, std::u16string_view name, std::uint16_t* index,
                                            TAttrType type, std::uint16_t language, const std::uint8_t* value,
                                            std::uint32_t length) {
    if (!open_) return TEditorStatus::NotOpen;
    const auto type_number = static_cast<std::uint16_t>(type);
    // The type is tested before its size is asked for, so FixedValueSize is called only with a
    // number up to Guid. A result of 0 means that no fixed length is demanded below.
    const std::size_t fixed = type_number <= static_cast<std::uint16_t>(TAttrType::Guid) ? FixedValueSize(type) : 0;
    // Language 0 passes even when the file has no language list; other numbers must lie below
    // languages_. A null value is accepted only with length 0.
    if (stream > kMaxStream || name.empty() || name.size() > kMaxNameLength ||
        name.find(u'\0') != std::u16string_view::npos || type_number > static_cast<std::uint16_t>(TAttrType::Guid) ||
        (fixed != 0 && length != fixed) || (language != 0 && language >= languages_) || (length != 0 && !value) ||
        attributes_.size() >= 0xFFFF)
        return TEditorStatus::InvalidArgument;
    try {
        const std::span<const std::uint8_t> bytes(value, length);
        TAsfAttribute attribute{stream, language, std::u16string(name), type, {}};
        // Only a binary attribute with exactly the picture name is converted from the tag's
        // buffer; others are normalised by their type. Either conversion may throw, and it does so
        // before the list is changed.
        if (type == TAttrType::Binary && name == kPictureName) attribute.Value = FlatPictureFromBuffer(bytes);
        else attribute.Value = NormalisedValue(type, bytes);
        attributes_.push_back(std::move(attribute));
    } catch (const Platform::Exception&) {
        // A value that its type or the picture layout refuses.
        return TEditorStatus::InvalidArgument;
    }
    // The new attribute is the last of its stream, so its index is that stream's count less one:
    // the third attribute of stream 0 gets index 2.
    if (index) {
        std::uint16_t count = 0;
        GetAttributeCountEx(stream, &count);
        *index = static_cast<std::uint16_t>(count - 1);
    }
    return TEditorStatus::Ok;
}

// Measures, plans, saves, then refreshes the state. When the save fails the editor stays open with
// its edits still in the list.
TEditorStatus TMetadataEditor::Flush() {
    if (!open_) return TEditorStatus::NotOpen;
    save_failure_ = Platform::TSaveFailure::None;
    TAsfSavePlan plan;
    TMetadataObjects objects;
    std::vector<std::uint8_t> header;
    try {
        objects = BuildMetadataObjects(attributes_);
        // Built only to learn its size without padding; the file size of 0 is a placeholder until
        // the plan gives the real one.
        const auto bare_size = static_cast<std::int64_t>(BuildHeader(header_, objects, 0, 0).size());
        plan = PlanAsfSave(header_.Size, bare_size, file_size_);
        if (plan.How == TAsfSavePlan::Route::Refuse) return TEditorStatus::WriteFailed;
        header = BuildHeader(header_, objects, plan.Padding, static_cast<std::uint64_t>(plan.NewFileSize));
    } catch (const Platform::Exception&) {
        // More attributes or padding than the objects' fields hold.
        return TEditorStatus::WriteFailed;
    }
    // The file must still be the one whose header was read. A rewrite's
    // padding grows where the kernel shares blocks, so that the data moves by
    // whole blocks and is shared.
    const Platform::TFileSnapshot as_read(file_size_, 0, header_bytes_);
    // The route calls this with the number of extra padding bytes it wants. The lambda captures by
    // reference, which holds because header, objects and plan outlive the call.
    save_failure_ = Platform::CarryOutSave(path_, [&](std::int64_t extra) {
        Platform::TSavePlan save;
        save.Expected = as_read;
        if (plan.How == TAsfSavePlan::Route::InPlace) {
            // The new header overwrites the old from offset 0, and the data behind it does not
            // move.
            save.Patches.push_back({0, header, 0});
            return save;
        }
        const TAsfSavePlan grown = PlanAsfSaveWithPadding(plan, extra);
        save.How = Platform::TSavePlan::Shape::Pieces;
        // The new file is a header followed by the old file from the end of its old header. With
        // no extra padding the header built above serves; otherwise another is built with the
        // grown padding and file size, and save.Own keeps it alive, as the piece holds only a
        // span.
        save.Pieces = {
            Platform::TPiece::New(extra == 0 ? std::span<const std::uint8_t>(header)
                                             : save.Own(BuildHeader(header_, objects, grown.Padding,
                                                                    static_cast<std::uint64_t>(grown.NewFileSize)))),
            Platform::TPiece::Old(header_.Size)};
        save.Room = AsfPaddingRoom(grown, header_.Size, file_size_);
        return save;
    });
    if (save_failure_ != Platform::TSaveFailure::None) return StatusOf(save_failure_);
    // Go on from what the file holds now: a rewrite reads it back, for the
    // route may have grown its padding.
    try {
        if (plan.How == TAsfSavePlan::Route::Rewrite) {
            Platform::TFileStream file(path_, Platform::FileOpenMode::Read);
            file_size_ = file.Size();
            header = ReadHeaderObject(file);
        } else {
            // In place, the header in memory is what was written, so there is nothing to read
            // back.
            file_size_ = plan.NewFileSize;
        }
        // The list is read anew from the saved header, so indexes obtained before the Flush may no
        // longer fit. The bytes are moved into header_bytes_ last, after parsing has used them.
        header_ = ParseHeader(header);
        attributes_ = ReadAttributes(header_);
        header_bytes_ = std::move(header);
    } catch (const Platform::Exception&) {
        // The save stands; what the file holds now cannot be read back.
        Close();
    }
    return TEditorStatus::Ok;
}

}  // namespace WmaTags
