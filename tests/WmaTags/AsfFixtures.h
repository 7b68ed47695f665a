// ASF fixtures for the WMA tests: objects and whole files built by hand
// (for layouts and lies no tool writes), real files made by ffmpeg, and what
// mutagen reads from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WmaTags/AsfObjects.h"
#include "support/Bytes.h"
#include "support/TestSupport.h"

namespace asftest {

using test::Bytes;

// An object: GUID, size (24 + body) and body.
Bytes Object(const WmaTags::TGuid& id, const Bytes& body);
// A 104-byte file properties object with that file size and flags.
Bytes FileProperties(std::uint64_t file_size, std::uint32_t flags = 0);
// A minimal stream properties object of stream 1.
Bytes StreamProperties();
// A header extension with these children back to back.
Bytes HeaderExtension(const Bytes& children = {});
// A header object with these children; count (when not negative) is
// written in place of the true number of children.
Bytes HeaderObject(const std::vector<Bytes>& children, int count = -1);
// A data object with two zero "packets" of 8 bytes.
Bytes DataObject();

// UTF-16LE of ASCII text with a 2-byte terminator.
Bytes Utf16z(const std::string& text);
// A content description body with Title and Author (the others absent).
Bytes ContentDescription(const std::string& title, const std::string& author);
// An extended content description body with one descriptor per (name, file type, value).
struct Descriptor {
    std::string name;
    std::uint16_t file_type;
    Bytes value;
};
Bytes ExtendedDescription(const std::vector<Descriptor>& descriptors);
// A metadata or library body with one record per entry.
struct Record {
    std::uint16_t language;
    std::uint16_t stream;
    std::string name;
    std::uint16_t file_type;
    Bytes value;
};
Bytes Records(const std::vector<Record>& records);

// A whole small file: header (file properties, stream properties, the given
// objects at top level, and a header extension with the given children),
// then the data object. The file size in the file properties is right.
Bytes SmallAsf(const std::vector<Bytes>& top_level = {}, const Bytes& extension_children = {});

// A WMA file made by ffmpeg (wmav2, 2 s); extra are output options.
void MakeWma(const std::string& path, const std::string& extra = "");
// mutagen's lines for the file ("asf<TAB>name<TAB>value"), one per attribute.
using test::MutagenLines;

// The File Size field of the file properties, and the header object's size.
std::uint64_t FilePropertiesSize(const std::string& path);
std::uint64_t HeaderSize(const std::string& path);

}  // namespace asftest
