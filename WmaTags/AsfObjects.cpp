/*
 * Turns the header of an ASF file into lists of objects and builds a new header from them.
 * ReadHeaderObject returns the raw bytes once it has found a header object at the start and a data
 * object right behind it. ParseHeader cuts those bytes into children and cuts the first header
 * extension once more into its own. BuildHeader works on copies of both lists, swaps metadata and
 * padding, then joins everything and fills in the sizes. It relies on the checks of ParseHeader
 * and does not repeat them.
 */
#include "WmaTags/AsfObjects.h"

#include <algorithm>
#include <cstring>

#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/ReadUpTo.h"
#include "Platform/WalkCursor.h"

namespace WmaTags {

namespace {

[[noreturn]] void Refuse(const char* what) { throw Platform::EReadError(std::string("ASF header: ") + what); }

// Reads 16 bytes without a check, so the caller must know that they are there.
TGuid GuidAt(const std::uint8_t* p) {
    TGuid id;
    std::copy_n(p, id.size(), id.begin());
    return id;
}

// The objects back to back in bytes[start, limit), each checked against what
// is left of its parent before it is copied.
std::vector<TAsfObject> SplitObjects(std::span<const std::uint8_t> bytes, std::int64_t start, std::int64_t limit) {
    std::vector<TAsfObject> objects;
    Platform::TWalkCursor cursor(start, limit);
    while (!cursor.AtEnd()) {
        if (!cursor.Fits(kObjectHeaderSize)) Refuse("an object header runs past its parent");
        const std::uint8_t* at = bytes.data() + cursor.Position();
        const std::uint64_t size = Platform::GetLE64(at + 16);
        // The size counts the 24 bytes of GUID and size too, so an object without a body says 24.
        // Anything less, zero above all, would keep the walk from getting past this object's
        // header.
        if (size < static_cast<std::uint64_t>(kObjectHeaderSize) || !cursor.Fits(size))
            Refuse("an object size is smaller than its header or runs past its parent");
        TAsfObject object{GuidAt(at), std::vector<std::uint8_t>(at, at + size)};
        objects.push_back(std::move(object));
        if (!cursor.Advance(static_cast<std::int64_t>(size))) Refuse("an object does not advance");
    }
    return objects;
}

void PutGuid(std::vector<std::uint8_t>& out, const TGuid& id) { out.insert(out.end(), id.begin(), id.end()); }

void PutObject(std::vector<std::uint8_t>& out, const TGuid& id, std::span<const std::uint8_t> body) {
    PutGuid(out, id);
    // The stored size includes the object header: a body of 10 bytes gives 34.
    Platform::PutLE64(out, static_cast<std::uint64_t>(body.size()) + kObjectHeaderSize);
    out.insert(out.end(), body.begin(), body.end());
}

// Replaces every object of kind id in objects by one new object (where the
// first one was, or at the end when there was none); an empty body removes
// them all.
void PlaceObject(std::vector<TAsfObject>& objects, const TGuid& id, const std::vector<std::uint8_t>& body) {
    const auto first = std::find_if(objects.begin(), objects.end(), [&](const TAsfObject& o) { return o.Is(id); });
    // Kept as an index because the erase invalidates iterators. Nothing in front of the first
    // match is erased, so the index still holds: in A X B X it is 1, the erase leaves A B, and the
    // new object goes between them. Without a match it is the list's length, which is the end.
    const auto at = first - objects.begin();
    std::erase_if(objects, [&](const TAsfObject& o) { return o.Is(id); });
    if (body.empty()) return;
    objects.insert(objects.begin() + at, MakeObject(id, body));
}

}  // namespace

std::vector<std::uint8_t> ReadHeaderObject(Platform::TStream& file) {
    const std::int64_t file_size = file.Size();
    std::uint8_t head[kHeaderObjectHeadSize];
    file.SetPosition(0);
    if (Platform::ReadUpTo(file, head, sizeof head) != sizeof head || GuidAt(head) != AsfId::Header)
        Refuse("the file does not begin with a header object");
    // The 30 bytes just read show that the file is longer than an object header, so the
    // subtraction below cannot go negative and become a huge unsigned limit. For a file of 5000
    // bytes the limit is 4976.
    const std::uint64_t size = Platform::GetLE64(head + 16);
    // A data object (at least its GUID and size) must follow the header.
    if (size < static_cast<std::uint64_t>(kHeaderObjectHeadSize) ||
        size > static_cast<std::uint64_t>(file_size - kObjectHeaderSize))
        Refuse("the header size is smaller than its fixed part or leaves no room for the data");
    // Checked before the header is read, so that a size that lies allocates nothing.
    std::uint8_t data[kObjectHeaderSize];
    file.SetPosition(static_cast<std::int64_t>(size));
    if (Platform::ReadUpTo(file, data, sizeof data) != sizeof data || GuidAt(data) != AsfId::Data)
        Refuse("no data object follows the header");
    // The look at the data object moved the position behind the header, so it has to go back
    // first.
    file.SetPosition(0);
    return file.ReadBytes(static_cast<std::size_t>(size));
}

TAsfHeader ParseHeader(std::span<const std::uint8_t> bytes) {
    // The length is tested first, because the GUID, the size, the child count and the reserved
    // bytes are all taken from the first 30 bytes.
    if (bytes.size() < static_cast<std::size_t>(kHeaderObjectHeadSize) || GuidAt(bytes.data()) != AsfId::Header ||
        Platform::GetLE64(bytes.data() + 16) != bytes.size())
        Refuse("not a header object of the given size");
    if (bytes[29] != 0x02) Refuse("the second reserved byte is not 0x02");
    TAsfHeader header;
    header.Size = static_cast<std::int64_t>(bytes.size());
    // The first reserved byte is not tested. Both are kept so that BuildHeader can write them back
    // as found.
    header.Reserved = {bytes[28], bytes[29]};
    header.Children = SplitObjects(bytes, kHeaderObjectHeadSize, header.Size);
    // The count covers the top level alone; objects inside the header extension do not add to it.
    if (Platform::GetLE32(bytes.data() + 24) != header.Children.size())
        Refuse("the child count is not the number of objects in the header");

    bool file_properties = false;
    bool stream_properties = false;
    for (std::size_t i = 0; i < header.Children.size(); ++i) {
        const TAsfObject& child = header.Children[i];
        if (child.Is(AsfId::FileProperties)) {
            if (child.Bytes.size() < static_cast<std::size_t>(kFilePropertiesMinSize)) Refuse("short file properties");
            file_properties = true;
        } else if (child.Is(AsfId::StreamProperties)) {
            stream_properties = true;
        } else if (child.Is(AsfId::HeaderExtension) && header.ExtensionIndex < 0) {
            // Only the first header extension is opened. A later one stays in Children as plain
            // bytes.
            const auto size = static_cast<std::int64_t>(child.Bytes.size());
            // The data size lies at 42, behind GUID and size (24), the reserved GUID (16) and a
            // WORD (2). An extension without children is 46 bytes long and holds 0 there. Testing
            // the length first makes sure that these four bytes exist.
            if (size < kExtensionHeadSize || Platform::GetLE32(child.Bytes.data() + 42) != size - kExtensionHeadSize)
                Refuse("the header extension's data size is not its size less its fixed part");
            header.ExtensionIndex = static_cast<int>(i);
            // The data size is not part of the 18 bytes kept, since BuildHeader works it out anew.
            std::copy_n(child.Bytes.begin() + kObjectHeaderSize, header.ExtensionHead.size(),
                        header.ExtensionHead.begin());
            header.ExtensionChildren = SplitObjects(child.Bytes, kExtensionHeadSize, size);
        }
    }
    if (!file_properties || !stream_properties) Refuse("no file properties or no stream properties");
    return header;
}

TAsfObject MakeObject(const TGuid& id, std::span<const std::uint8_t> body) {
    TAsfObject object{id, {}};
    PutObject(object.Bytes, id, body);
    return object;
}

std::vector<std::uint8_t> BuildHeader(const TAsfHeader& header, const TMetadataObjects& objects, std::int64_t padding,
                                      std::uint64_t file_size) {
    // Padding is an object itself, so 1 to 23 bytes cannot be written; 24 is one with an empty
    // body.
    if (padding != 0 && padding < kObjectHeaderSize) throw Platform::EWriteError("ASF padding smaller than its header");

    // The header extension: its head, then its children with the two
    // metadata objects replaced and its padding left out.
    std::vector<TAsfObject> extension_children = header.ExtensionChildren;
    std::erase_if(extension_children, [](const TAsfObject& o) { return o.Is(AsfId::Padding); });
    PlaceObject(extension_children, AsfId::Metadata, objects.Metadata);
    PlaceObject(extension_children, AsfId::MetadataLibrary, objects.MetadataLibrary);
    std::vector<std::uint8_t> extension_body;
    if (header.ExtensionIndex >= 0) {
        extension_body.assign(header.ExtensionHead.begin(), header.ExtensionHead.end());
    } else {
        PutGuid(extension_body, AsfId::Reserved1);
        Platform::PutLE16(extension_body, 6);
    }
    std::vector<std::uint8_t> extension_data;
    for (const TAsfObject& child : extension_children)
        extension_data.insert(extension_data.end(), child.Bytes.begin(), child.Bytes.end());
    // Both branches above leave 18 bytes, so this field lands at 42 of the finished object, where
    // ParseHeader looks for it.
    Platform::PutLE32(extension_body, static_cast<std::uint32_t>(extension_data.size()));
    extension_body.insert(extension_body.end(), extension_data.begin(), extension_data.end());

    // The top level: the same with the two description objects.
    std::vector<TAsfObject> children = header.Children;
    // This has to come before the erase and the inserts below. ExtensionIndex counts in the list
    // as it was parsed, and removing a padding object in front of the extension would shift it.
    if (header.ExtensionIndex >= 0)
        children[static_cast<std::size_t>(header.ExtensionIndex)] = MakeObject(AsfId::HeaderExtension, extension_body);
    else children.push_back(MakeObject(AsfId::HeaderExtension, extension_body));
    std::erase_if(children, [](const TAsfObject& o) { return o.Is(AsfId::Padding); });
    PlaceObject(children, AsfId::ContentDescription, objects.ContentDescription);
    PlaceObject(children, AsfId::ExtendedContentDescription, objects.ExtendedContentDescription);
    if (padding != 0)
        children.push_back(MakeObject(
            AsfId::Padding, std::vector<std::uint8_t>(static_cast<std::size_t>(padding - kObjectHeaderSize), 0)));

    std::vector<std::uint8_t> out(AsfId::Header.begin(), AsfId::Header.end());
    Platform::PutLE64(out, 0);  // set below
    // Counted after all replacements and with the padding, so that the count matches the children
    // written.
    Platform::PutLE32(out, static_cast<std::uint32_t>(children.size()));
    out.insert(out.end(), header.Reserved.begin(), header.Reserved.end());
    for (const TAsfObject& child : children) {
        const std::size_t at = out.size();
        out.insert(out.end(), child.Bytes.begin(), child.Bytes.end());
        // The field is patched in the output, not in the child, so header stays as it was.
        // ParseHeader asked for at least 104 bytes here, so the eight bytes at 40 lie inside the
        // object.
        if (child.Is(AsfId::FileProperties)) {
            std::vector<std::uint8_t> size_bytes;
            Platform::PutLE64(size_bytes, file_size);
            std::copy(size_bytes.begin(), size_bytes.end(),
                      out.begin() + static_cast<std::ptrdiff_t>(at + kFileSizeOffset));
        }
    }
    std::vector<std::uint8_t> size_bytes;
    // Only now is the full length known, padding included. It replaces the eight zero bytes behind
    // the GUID.
    Platform::PutLE64(size_bytes, out.size());
    std::copy(size_bytes.begin(), size_bytes.end(), out.begin() + 16);
    return out;
}

}  // namespace WmaTags
