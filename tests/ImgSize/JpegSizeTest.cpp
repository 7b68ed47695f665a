// The JPEG probe on real pictures made by ffmpeg and ImageMagick, on
// byte-level variants of them, and on cut and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "Platform/MemoryStream.h"
#include "ProbeFixtures.h"

using namespace imgsize_test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Offset of the first occurrence of the marker FF <code>.
std::size_t FindMarker(const Bytes& bytes, std::uint8_t code) {
    // This is a plain byte search that knows nothing of segments, so it would also match the pair
    // inside a segment's data. When nothing matches, the expectation fails but the function still
    // returns bytes.size(), which is no valid index for an edit.
    const Bytes marker{0xFF, code};
    const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    EXPECT_NE(at, bytes.end()) << "no marker " << int{code};
    return static_cast<std::size_t>(at - bytes.begin());
}

// Everything from at onwards moves back by the size of more, so offsets found earlier in the same
// vector are stale behind that point.
void Insert(Bytes& bytes, std::size_t at, const Bytes& more) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
}

// An EXIF APP1 segment: big-endian TIFF header and an empty IFD, followed by
// bytes that look like a 32x16 baseline frame header. A probe that scans for
// FF C0 instead of skipping segments by their length reports 32x16.
const Bytes kExifSegment = {
    0xFF, 0xE1, 0x00, 0x1F,                          // APP1, length 31
    'E',  'x',  'i',  'f',  0x00, 0x00,              // identifier
    'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // TIFF header, IFD at 8
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // no entries, no next IFD
    0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20,
};

// Both values need two bytes (640 is 0x0280, 480 is 0x01E0), so swapped or dropped bytes show up
// in the result.
constexpr TSize kVga{640, 480};

}  // namespace

TEST(JpegSize, RealPictures) {
    test::TempDir dir;
    test::MakeImage(dir / "ffmpeg.jpg", 640, 480);
    Convert("-size 640x480 gradient:red-blue -set comment 'front cover' -interlace none " +
            test::Quote(dir / "magick.jpg"));
    // Same picture and size as ffmpeg.jpg, so only the progressive frame type can explain why the
    // probe gives nothing for it.
    Convert(test::Quote(dir / "ffmpeg.jpg") + " -interlace JPEG " + test::Quote(dir / "progressive.jpg"));
    Convert("-size 1x1 xc:white " + test::Quote(dir / "tiny.jpg"));

    const struct {
        const char* name;
        TSize expected;
    } cases[] = {
        {"ffmpeg.jpg", kVga},
        {"magick.jpg", kVga},
        {"progressive.jpg", kUntouched},
        {"tiny.jpg", {1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(ProbeJpeg(dir / c.name), c.expected) << c.name;
}

TEST(JpegSize, SegmentVariantsOfARealPicture) {
    test::TempDir dir;
    test::MakeImage(dir / "base.jpg", 640, 480);
    const Bytes base = test::ReadFileBytes(dir / "base.jpg");
    // Points at the FF of the frame marker, so sof + 1 is the code that the SOF cases overwrite.
    const std::size_t sof = FindMarker(base, 0xC0);
    ASSERT_LT(FindMarker(base, 0xDB), sof) << "the quantisation table should come before the frame header";
    // With APP0 at offset 2, its marker fills bytes 2 and 3 and its length bytes 4 and 5, which
    // the length cases edit by fixed index.
    ASSERT_EQ(FindMarker(base, 0xE0), 2u) << "APP0 should follow the start of image";

    // A segment length counts its own two bytes, so 0 and 1 are impossible values. A length that
    // is one too large lands the probe on the byte after the next FF, where it must give up
    // instead of searching on for a marker.
    const struct {
        const char* name;
        std::function<void(Bytes&)> edit;
        TSize expected;
    } cases[] = {
        {"unchanged", [](Bytes&) {}, kVga},
        {"EXIF APP1 after start of image", [](Bytes& b) { Insert(b, 2, kExifSegment); }, kVga},
        {"fill bytes before the frame marker",
         [&](Bytes& b) {
             // Together with the marker's own FF this makes FF FF FF FF C0: a run of FF bytes
             // counts as one prefix.
             Insert(b, sof, {0xFF, 0xFF, 0xFF});
         },
         kVga},
        {"restart marker before the frame header",
         [&](Bytes& b) {
             // A restart marker has no length field. A probe that read one here would take FF C0
             // as the length and jump past the frame header.
             Insert(b, sof, {0xFF, 0xD0});
         },
         kVga},
        {"extended sequential frame (SOF1)", [&](Bytes& b) { b[sof + 1] = 0xC1; }, kVga},
        {"progressive frame (SOF2)", [&](Bytes& b) { b[sof + 1] = 0xC2; }, kUntouched},
        {"lossless frame (SOF3)", [&](Bytes& b) { b[sof + 1] = 0xC3; }, kUntouched},
        {"no start of image", [](Bytes& b) { b[1] = 0xD9; }, kUntouched},
        {"segment length 0", [](Bytes& b) { b[4] = 0x00, b[5] = 0x00; }, kUntouched},
        {"segment length 1", [](Bytes& b) { b[4] = 0x00, b[5] = 0x01; }, kUntouched},
        {"segment length past the end", [](Bytes& b) { b[4] = 0xFF, b[5] = 0xFF; }, kUntouched},
        {"segment one byte too long", [](Bytes& b) { b[5] = static_cast<std::uint8_t>(b[5] + 1); }, kUntouched},
    };
    for (const auto& c : cases) {
        // Each case edits a fresh copy, which keeps sof valid and stops one edit from leaking into
        // the next.
        Bytes bytes = base;
        c.edit(bytes);
        test::WriteFileBytes(dir / "variant.jpg", bytes);
        EXPECT_EQ(ProbeJpeg(dir / "variant.jpg"), c.expected) << c.name;
    }
}

TEST(JpegSize, CutFilesGiveNothingUntilTheWidthIsComplete) {
    test::TempDir dir;
    test::MakeImage(dir / "base.jpg", 640, 480);
    const Bytes base = test::ReadFileBytes(dir / "base.jpg");
    // Frame header: FF C0, length (2), precision (1), height (2), width (2).
    const std::size_t sof = FindMarker(base, 0xC0);

    // keep is a byte count, so sof + 9 is the first cut that holds the whole width (bytes sof + 7
    // and sof + 8). At sof + 7 the height is complete, yet both variables must be unchanged: the
    // height may not be stored before the width has been read.
    const struct {
        const char* where;
        std::size_t keep;
        TSize expected;
    } cases[] = {
        {"empty file", 0, kUntouched},
        {"half the start of image", 1, kUntouched},
        {"start of image only", 2, kUntouched},
        {"first marker prefix only", 3, kUntouched},
        {"inside the first segment length", 5, kUntouched},
        {"inside the first segment", 10, kUntouched},
        {"before the frame marker", sof, kUntouched},
        {"after the frame marker", sof + 2, kUntouched},
        {"inside the frame length and precision", sof + 4, kUntouched},
        {"inside the height", sof + 6, kUntouched},
        {"after the height", sof + 7, kUntouched},
        {"inside the width", sof + 8, kUntouched},
        {"after the width", sof + 9, kVga},
    };
    for (const auto& c : cases) {
        test::WriteFileBytes(dir / "cut.jpg", Head(base, c.keep));
        EXPECT_EQ(ProbeJpeg(dir / "cut.jpg"), c.expected) << c.where << " (" << c.keep << " bytes)";
    }
}

TEST(JpegSize, EndlessLookingInputEndsWithNothing) {
    Bytes allFill{0xFF, 0xD8};
    // Four MiB of fill bytes with no marker code ever following.
    allFill.resize(4 << 20, 0xFF);
    Bytes emptySegments{0xFF, 0xD8, 0xFF};
    // Length 2 means a segment without data, and the closing FF is the prefix of the next marker,
    // so each round moves the probe on by just four bytes.
    for (int i = 0; i < 100000; ++i) emptySegments.insert(emptySegments.end(), {0xE0, 0x00, 0x02, 0xFF});
    Bytes restartMarkers{0xFF, 0xD8, 0xFF};
    // resize sets the total length, 1 MiB with the first three bytes. After the one real marker FF
    // D0, another D0 stands where a prefix is due.
    restartMarkers.resize(1 << 20, 0xD0);

    // Pointers avoid copying the large vectors into the initializer list.
    for (const Bytes* input : {&allFill, &emptySegments, &restartMarkers}) {
        Platform::TMemoryStream stream(*input);
        TSize size = kUntouched;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(ImgSize::ScanJPEGSize(stream, size.width, size.height));
        EXPECT_EQ(size, kUntouched);
        // Checked only once the scan has returned, so it catches a slow scan; one that never ends
        // would hang the test here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}
