// Damaged files whose cover lumafetch reads itself: cut inside the picture,
// or with a length that claims more than is there. Each gives an error line
// and no file, and the kind mode an empty line; none crashes or hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "LumafetchFixtures.h"
#include "Platform/Base64.h"
#include "Platform/Endian.h"
#include "support/Bytes.h"
#include "support/TagsFileWriter.h"

namespace {

using test::Bytes;

// Where the picture's bytes start in the file.
std::size_t Find(const Bytes& file, const Bytes& picture) {
    const auto at = std::search(file.begin(), file.end(), picture.begin(), picture.end());
    EXPECT_NE(at, file.end());
    return static_cast<std::size_t>(at - file.begin());
}

// Cuts the file in the middle of the picture.
void CutInsidePicture(Bytes& file, const Bytes& picture) { file.resize(Find(file, picture) + picture.size() / 2); }

// Writes value over the first 32-bit field within the 200 bytes in front of
// the picture that holds old (little- or big-endian).
void ReplaceLength(Bytes& file, const Bytes& picture, std::uint32_t old, std::uint32_t value, bool big_endian) {
    Bytes field;
    big_endian ? Platform::PutBE32(field, old) : Platform::PutLE32(field, old);
    const std::size_t image = Find(file, picture);
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(image - std::min<std::size_t>(image, 200));
    const auto at = std::find_end(from, file.begin() + static_cast<std::ptrdiff_t>(image), field.begin(), field.end());
    ASSERT_NE(at, file.begin() + static_cast<std::ptrdiff_t>(image));
    Bytes replaced;
    big_endian ? Platform::PutBE32(replaced, value) : Platform::PutLE32(replaced, value);
    std::copy(replaced.begin(), replaced.end(), at);
}

struct TDamage {
    std::string name;
    std::string type;     // tags-file type
    std::string audio;    // file name, its extension picks the container
    std::string options;  // ffmpeg output options
    // Damages the tagged file's bytes; the picture is the cover written.
    std::function<void(Bytes& file, const Bytes& picture)> damage;
    std::string error = "";  // the error line, when it is known exactly
};
void PrintTo(const TDamage& d, std::ostream* os) { *os << d.name; }

class DamagedCover : public lumatest::LumafetchSuite, public ::testing::WithParamInterface<TDamage> {
protected:
    static void SetUpTestSuite() {
        MakeSuiteFolder();
        test::MakeImage(Path("cover.png"), 80, 60);
    }
};

TEST_P(DamagedCover, ErrorLineAndNoFile) {
    const TDamage& d = GetParam();
    // Everything but lumafetch's output lies in the suite's folder.
    const std::string audio = Path(d.name + "-" + d.audio);
    test::MakeAudio(audio, d.options);
    const std::string tags =
        test::WriteTagsFile(Path(d.name + ".ini"), d.type, {{"Title", "x"}, {"Cover", Path("cover.png")}});
    const auto written = test::RunInkstamp({tags, audio});
    if (written.exit_code == 5) GTEST_SKIP() << d.type << " tags cannot be written by this build yet";
    ASSERT_EQ(written.exit_code, 0);

    const Bytes picture = test::ReadFileBytes(Path("cover.png"));
    Bytes file = test::ReadFileBytes(audio);
    d.damage(file, picture);
    test::WriteFileBytes(audio, file);
    if (d.error.empty()) ExpectNothingSaved(audio);
    else ExpectNothingSaved(audio, d.error);
}

const std::string kEmpty = "Error: Artwork data is empty.";
const auto kCut = [](Bytes& file, const Bytes& picture) { CutInsidePicture(file, picture); };
// The picture's own length field claims 1000 bytes more than it has.
std::function<void(Bytes&, const Bytes&)> LengthPastPicture(bool big_endian) {
    return [big_endian](Bytes& file, const Bytes& picture) {
        const auto size = static_cast<std::uint32_t>(picture.size());
        ReplaceLength(file, picture, size, size + 1000, big_endian);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedCover,
    ::testing::Values(TDamage{"ape_cut", "apev2", "a.mp3", "-c:a libmp3lame", kCut, kEmpty},
                      // The item's value size, the description "Cover Art (front)" and its NUL in front.
                      TDamage{"ape_value_size_lies", "apev2", "a.mp3", "-c:a libmp3lame",
                              [](Bytes& file, const Bytes& picture) {
                                  ReplaceLength(file, picture, static_cast<std::uint32_t>(picture.size() + 18),
                                                0x7FFFFFF0, false);
                              },
                              kEmpty},
                      TDamage{"ogg_flac_cut", "flac", "a.oga", "-c:a flac -f ogg", kCut, kEmpty},
                      TDamage{"ogg_flac_picture_past_block", "flac", "a.oga", "-c:a flac -f ogg",
                              LengthPastPicture(true), kEmpty},
                      TDamage{"wma_cut", "wma", "a.wma", "-c:a wmav2", kCut, kEmpty},
                      TDamage{"wma_picture_past_value", "wma", "a.wma", "-c:a wmav2", LengthPastPicture(false), kEmpty},
                      // MediaInfo may give a cut picture block here: its error line stands.
                      TDamage{"opus_cut", "ogg", "a.opus", "-c:a libopus",
                              [](Bytes& file, const Bytes& picture) {
                                  // The picture is Base64 text in the file: cut in the middle of it.
                                  const Bytes field = test::TextBytes("METADATA_BLOCK_PICTURE=");
                                  file.resize(Find(file, field) + picture.size() * 2 / 3);
                              }}),
    [](const auto& info) { return info.param.name; });

// A Vorbis picture whose block declares more image bytes than it holds, as
// another tagger could write it: an error line, whoever reads it.
TEST_F(DamagedCover, VorbisPictureBlockLongerThanItsField) {
    const std::string audio = Path("lying.ogg");
    test::MakeAudio(audio, "-c:a libvorbis");
    Bytes block = lumatest::PictureBlockBody(test::ReadFileBytes(Path("cover.png")), "image/png");
    block.resize(block.size() - 10);
    test::MustRun("vorbiscomment -a -t " + test::Quote("METADATA_BLOCK_PICTURE=" + Platform::Base64Encode(block)) +
                  " " + test::Quote(audio));
    ExpectNothingSaved(audio);
}

}  // namespace
