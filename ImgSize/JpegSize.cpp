#include "JpegSize.h"

#include <optional>

#include "BigEndianWord.h"
#include "Platform/FileStream.h"
#include "Platform/WalkCursor.h"

namespace ImgSize {

namespace {

constexpr std::uint16_t kStartOfImage = 0xFFD8;
constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kBaselineFrame = 0xC0;    // SOF0
constexpr std::uint8_t kExtendedFrame = 0xC1;    // SOF1
constexpr std::uint8_t kTemporaryMarker = 0x01;  // TEM, no segment
constexpr std::uint8_t kFirstRestart = 0xD0;     // RST0..RST7, no segment
constexpr std::uint8_t kLastRestart = 0xD7;
constexpr std::uint16_t kSegmentLengthSize = 2;  // a segment length counts its own two bytes
constexpr std::int64_t kFrameHeaderLead = 3;     // segment length and sample precision before the height

// Reads forward through the picture. Every read and skip moves the cursor
// forward and never past the end of the stream, so a scan built on it ends
// on any input.
class TMarkerReader {
public:
    explicit TMarkerReader(Platform::TStream& stream) : stream_(stream), cursor_(stream.Position(), stream.Size()) {}

    std::optional<std::uint8_t> Byte() {
        std::uint8_t value = 0;
        if (cursor_.AtEnd() || stream_.Read(&value, 1) != 1) return std::nullopt;
        cursor_.Advance(1);
        return value;
    }

    std::optional<std::uint16_t> Word() {
        if (!cursor_.Fits(2)) return std::nullopt;
        const auto value = ReadBigEndianWord(stream_);
        if (value) cursor_.Advance(2);
        return value;
    }

    // Skips count bytes; false when fewer are left.
    bool Skip(std::int64_t count) {
        if (count == 0) return true;
        if (!cursor_.Advance(count)) return false;
        stream_.Seek(count, Platform::SeekOrigin::Current);
        return true;
    }

private:
    Platform::TStream& stream_;
    Platform::TWalkCursor cursor_;
};

bool IsMarkerWithoutSegment(std::uint8_t marker) {
    return marker == kTemporaryMarker || (marker >= kFirstRestart && marker <= kLastRestart);
}

}  // namespace

namespace {

// Reads the height and width of a frame header whose marker was just read.
bool ReadFrameSize(TMarkerReader& reader, std::uint16_t& width, std::uint16_t& height) {
    if (!reader.Skip(kFrameHeaderLead)) return false;
    const auto frameHeight = reader.Word();
    const auto frameWidth = reader.Word();
    if (!frameHeight || !frameWidth) return false;
    width = *frameWidth;
    height = *frameHeight;
    return true;
}

// Skips the segment whose marker was just read, up to and including the
// prefix of the next marker. A length below its own two bytes is corrupt:
// false rather than stand still or step back.
bool SkipSegment(TMarkerReader& reader) {
    const auto length = reader.Word();
    if (!length || *length < kSegmentLengthSize) return false;
    if (!reader.Skip(*length - kSegmentLengthSize)) return false;
    const auto next = reader.Byte();
    return next && *next == kMarkerPrefix;
}

}  // namespace

bool ScanJPEGSize(Platform::TStream& stream, std::uint16_t& width, std::uint16_t& height) {
    TMarkerReader reader(stream);
    const auto start = reader.Word();
    if (!start || *start != kStartOfImage) return false;
    const auto prefix = reader.Byte();
    if (!prefix || *prefix != kMarkerPrefix) return false;

    // Each turn reads at least one byte, so the scan ends at the end of the
    // stream at the latest.
    for (;;) {
        const auto marker = reader.Byte();
        if (!marker) return false;
        if (*marker == kMarkerPrefix || IsMarkerWithoutSegment(*marker)) continue;  // next byte is a marker code
        if (*marker == kBaselineFrame || *marker == kExtendedFrame) return ReadFrameSize(reader, width, height);
        if (!SkipSegment(reader)) return false;
    }
}

void GetJPEGSize(const std::string& path, std::uint16_t& width, std::uint16_t& height) {
    Platform::TFileStream file(path, Platform::FileOpenMode::Read);
    ScanJPEGSize(file, width, height);
}

}  // namespace ImgSize
