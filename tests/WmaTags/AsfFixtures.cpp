/*
 * Builds ASF files in memory from nested little-endian byte blocks, and reads size fields back
 * from files on disk. Object puts the 24-byte GUID and size prefix on a body; the header, its
 * children and the data object go through it, and SmallAsf joins them into one file. The
 * description and record builders return bare bodies, so a caller has to wrap them in Object
 * before passing them on as children. Sizes and counts are derived from the bytes given, except
 * where a caller supplies its own file size or child count.
 */
#include "AsfFixtures.h"

#include <gtest/gtest.h>

#include "Platform/Endian.h"
#include "support/TestSupport.h"

namespace asftest {

using namespace WmaTags;

Bytes Object(const TGuid& id, const Bytes& body) {
    Bytes out(id.begin(), id.end());
    // The size counts the 16 GUID bytes and its own 8 as well, so an empty body gives 24.
    Platform::PutLE64(out, body.size() + 24);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes FileProperties(std::uint64_t file_size, std::uint32_t flags) {
    Bytes body(80, 0);
    Bytes size;
    Platform::PutLE64(size, file_size);
    // Body offset 16 is object offset 40, where FilePropertiesSize reads the value back.
    std::copy(size.begin(), size.end(), body.begin() + 16);
    Bytes flag_bytes;
    Platform::PutLE32(flag_bytes, flags);
    std::copy(flag_bytes.begin(), flag_bytes.end(), body.begin() + 64);
    return Object(AsfId::FileProperties, body);
}

Bytes StreamProperties() {
    Bytes body(54, 0);
    body[48] = 1;  // stream number 1, at object offset 72
    return Object(AsfId::StreamProperties, body);
}

Bytes HeaderExtension(const Bytes& children) {
    Bytes body(AsfId::Reserved1.begin(), AsfId::Reserved1.end());
    Platform::PutLE16(body, 6);
    // These 22 bytes before the children make an extension without children 46 bytes long.
    Platform::PutLE32(body, static_cast<std::uint32_t>(children.size()));
    body.insert(body.end(), children.begin(), children.end());
    return Object(AsfId::HeaderExtension, body);
}

Bytes HeaderObject(const std::vector<Bytes>& children, int count) {
    Bytes body;
    // A count of 0 is written as given; only a negative one selects the real number.
    Platform::PutLE32(body,
                      count < 0 ? static_cast<std::uint32_t>(children.size()) : static_cast<std::uint32_t>(count));
    body.push_back(0x01);
    body.push_back(0x02);
    for (const Bytes& child : children) body.insert(body.end(), child.begin(), child.end());
    return Object(AsfId::Header, body);
}

Bytes DataObject() {
    Bytes body(16, 0xAB);  // file id
    Platform::PutLE64(body, 2);
    body.push_back(0x01);
    body.push_back(0x01);
    body.resize(body.size() + 16, 0x5A);
    return Object(AsfId::Data, body);
}

Bytes Utf16z(const std::string& text) {
    Bytes out;
    // The cast stops a char above 0x7F from being sign-extended. "AB" becomes 41 00 42 00 00 00.
    for (char c : text) Platform::PutLE16(out, static_cast<std::uint8_t>(c));
    Platform::PutLE16(out, 0);
    return out;
}

Bytes ContentDescription(const std::string& title, const std::string& author) {
    Bytes body;
    const Bytes t = Utf16z(title), a = Utf16z(author);
    // All five lengths come before any text and count bytes, terminator included: "T" and "A" give
    // 4, 4, 0, 0, 0 and an 18-byte body.
    for (std::size_t length : {t.size(), a.size(), std::size_t{0}, std::size_t{0}, std::size_t{0}})
        Platform::PutLE16(body, static_cast<std::uint16_t>(length));
    body.insert(body.end(), t.begin(), t.end());
    body.insert(body.end(), a.begin(), a.end());
    return body;
}

Bytes ExtendedDescription(const std::vector<Descriptor>& descriptors) {
    Bytes body;
    Platform::PutLE16(body, static_cast<std::uint16_t>(descriptors.size()));
    for (const Descriptor& d : descriptors) {
        const Bytes name = Utf16z(d.name);
        Platform::PutLE16(body, static_cast<std::uint16_t>(name.size()));
        body.insert(body.end(), name.begin(), name.end());
        Platform::PutLE16(body, d.file_type);
        // The length field has 16 bits, so it matches the value only up to 65535 bytes.
        Platform::PutLE16(body, static_cast<std::uint16_t>(d.value.size()));
        body.insert(body.end(), d.value.begin(), d.value.end());
    }
    return body;
}

Bytes Records(const std::vector<Record>& records) {
    Bytes body;
    Platform::PutLE16(body, static_cast<std::uint16_t>(records.size()));
    for (const Record& r : records) {
        const Bytes name = Utf16z(r.name);
        Platform::PutLE16(body, r.language);
        Platform::PutLE16(body, r.stream);
        Platform::PutLE16(body, static_cast<std::uint16_t>(name.size()));
        Platform::PutLE16(body, r.file_type);
        // Unlike in ExtendedDescription, the value length has 32 bits and both lengths precede the
        // name.
        Platform::PutLE32(body, static_cast<std::uint32_t>(r.value.size()));
        body.insert(body.end(), name.begin(), name.end());
        body.insert(body.end(), r.value.begin(), r.value.end());
    }
    return body;
}

Bytes SmallAsf(const std::vector<Bytes>& top_level, const Bytes& extension_children) {
    const Bytes data = DataObject();
    std::vector<Bytes> children{FileProperties(0), StreamProperties()};
    children.insert(children.end(), top_level.begin(), top_level.end());
    children.push_back(HeaderExtension(extension_children));
    Bytes header = HeaderObject(children);
    const std::uint64_t file_size = header.size() + data.size();
    // The size field has a fixed width, so filling it in leaves the header's length unchanged and
    // the total stays right. With default arguments that is 258 + 66 = 324 bytes.
    children[0] = FileProperties(file_size);
    header = HeaderObject(children);
    return test::Concat(header, data);
}

void MakeWma(const std::string& path, const std::string& extra) {
    test::MakeAudio(path, "-c:a wmav2 " + extra + " -f asf", 2.0);
}

std::uint64_t FilePropertiesSize(const std::string& path) {
    const Bytes bytes = test::ReadFileBytes(path);
    // Children start at 30: the 24-byte prefix, a 4-byte count and 2 more bytes.
    for (std::size_t at = 30; at + 24 <= bytes.size();) {
        const std::uint64_t size = Platform::GetLE64(bytes.data() + at + 16);
        if (std::equal(AsfId::FileProperties.begin(), AsfId::FileProperties.end(), bytes.begin() + at))
            return Platform::GetLE64(bytes.data() + at + 40);
        // A size below 24 cannot cover its own prefix, and 0 would keep the loop in place forever.
        if (size < 24) break;
        at += size;
    }
    ADD_FAILURE() << "no file properties in " << path;
    return 0;
}

std::uint64_t HeaderSize(const std::string& path) {
    const Bytes bytes = test::ReadFileBytes(path);
    // A file too short for the prefix gives 0 without failing the test, unlike FilePropertiesSize.
    return bytes.size() >= 24 ? Platform::GetLE64(bytes.data() + 16) : 0;
}

}  // namespace asftest
