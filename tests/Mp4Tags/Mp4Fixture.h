// MP4 fixtures: real files made by ffmpeg in the layouts the tests need
// (tests/tools/mp4_variant.py reshapes them), atoms built by hand for the
// cases no tool makes, and what the independent readers make of a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/TestSupport.h"

namespace mp4test {

// A sine of the given length in an MP4 file: codec "aac" or "alac", ffmpeg's
// own layout (mdat, then moov) reshaped by the mp4_variant.py operations.
void MakeM4a(const std::string& path, const std::string& codec, const std::string& operations = "",
             double seconds = 1.0);

// One atom: 32-bit size, type, body.
test::Bytes Atom(const std::string& type, const test::Bytes& body = {});
// A container atom of the given children.
test::Bytes Box(const std::string& type, const std::vector<test::Bytes>& children);
// meta with version and flags, then the children.
test::Bytes Meta(const std::vector<test::Bytes>& children);
// An stco atom with the given entries and count field.
test::Bytes Stco(const std::vector<std::uint32_t>& entries, std::uint32_t count);
test::Bytes Co64(const std::vector<std::uint64_t>& entries, std::uint32_t count);

// The ilst atom of a file as it stands, found by a walk of its own.
test::Bytes ItemList(const std::string& path);
// The first top-level atom of that type: its offset, or -1.
std::int64_t TopLevelOffset(const std::string& path, const std::string& type);

// mutagen's lines (test::MutagenLines), ffprobe's format tags, mediainfo's
// general fields by name, AtomicParsley's item lines ("Atom "©nam"
// contains: ..."; empty when AtomicParsley is not installed).
using test::MutagenLines;
std::map<std::string, std::string> FfprobeTags(const std::string& path);
std::string MediainfoField(const std::string& path, const std::string& field);
std::vector<std::string> AtomicParsleyLines(const std::string& path);
// The cover bytes that ffmpeg, mediainfo and AtomicParsley take out.
test::Bytes FfmpegCover(const std::string& path);
test::Bytes MediainfoCover(const std::string& path);
test::Bytes AtomicParsleyCover(const std::string& path);

}  // namespace mp4test
