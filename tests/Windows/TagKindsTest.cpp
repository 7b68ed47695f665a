// Every tag kind, written by the Windows inkstamp under Wine into files that
// ffmpeg made: the Linux readers (mutagen, ffprobe and the format's own
// tools) see every field and the picture, the decoded audio stays the same,
// and the file holds exactly the bytes that the Linux build writes for the
// same input and tags. Each case saves twice: a tag with a large cover, which
// rewrites the whole file where the format keeps its tag in front of the
// audio, then one of the same size with another title, which goes in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "WineSession.h"
#include "support/Bytes.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

// ffprobe reads no ID3 chunk of a WAV file and no APEv2 tag behind MP3
// audio; mediainfo reads both.
enum class TTitleReader { Ffprobe, Mediainfo };

struct TKindCase {
    const char* name;
    const char* type;
    const char* extension;
    const char* ffmpeg_options;
    bool first_save_rewrites;  // into a new file, not in place nor appended at the end
    const char* check = "";    // a command of the format's own tools that must accept the file
    TTitleReader title_reader = TTitleReader::Ffprobe;
    bool writes_disc_number = true;  // WMA has no field for it
    // ffmpeg decodes an APEv2 tag behind MP3 audio as more audio: there the
    // audio's bytes, which lie in front of the tag, are compared instead.
    bool audio_decodes_apart = true;
    // A small "ID3 " chunk in front of the audio chunk (tools/add_id3_chunk.py;
    // mutagen reads an AIFF file's chunk of that spelling only): the grown
    // chunk cannot be appended, the file is rewritten.
    bool id3_chunk_in_front = false;
};
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.name; }

const TKindCase kCases[] = {
    {"apev2_mp3", "apev2", ".mp3", "-c:a libmp3lame", false, "", TTitleReader::Mediainfo, true, false},
    {"id3v2_mp3", "id3v2", ".mp3", "-c:a libmp3lame", true},
    // ffmpeg's WAV and AIFF files have no ID3 chunk: it is added at the end.
    {"id3v2_wav", "id3v2", ".wav", "-c:a pcm_s16le", false, "", TTitleReader::Mediainfo},
    {"id3v2_aiff", "id3v2", ".aiff", "-c:a pcm_s16be", false},
    {"id3v2_wav_chunk_in_front", "id3v2", ".wav", "-c:a pcm_s16le", true, "", TTitleReader::Mediainfo, true, true,
     true},
    {"id3v2_aiff_chunk_in_front", "id3v2", ".aiff", "-c:a pcm_s16be", true, "", TTitleReader::Ffprobe, true, true,
     true},
    {"mp4_aac", "mp4", ".m4a", "-c:a aac", true},
    {"alac", "alac", ".m4a", "-c:a alac", true},
    {"flac", "flac", ".flac", "-c:a flac", true, "flac -s -t"},
    {"ogg_flac", "flac", ".oga", "-c:a flac -f ogg", true, "flac -s -t --ogg"},
    {"opus", "ogg", ".opus", "-c:a libopus", true, "ogginfo -q"},
    {"vorbis", "ogg", ".ogg", "-c:a libvorbis", true, "ogginfo -q"},
    {"wma", "wma", ".wma", "-c:a wmav2", true, "", TTitleReader::Ffprobe, false},
};

// The values of the tags file, with characters from outside Latin-1 and
// beyond U+FFFF; each value differs from the others, so that a value found
// in the file can only have come from its own key. The readers are asked
// for those that every branch writes.
test::TagValues Values(const std::string& title, const std::string& cover) {
    return {{"Title", title},       {"Artist", "Artiste é"}, {"Album", "アルバム 日本"},
            {"Genre", "Genre 🎵"},   {"Date", "1987"},        {"TrackNo", "3"},
            {"TrackTotal", "14"},   {"DiscNo", "5"},         {"DiscTotal", "6"},
            {"Comment", "Ça va ü"}, {"Cover", cover}};
}
const char* const kCheckedKeys[] = {"Title", "Artist", "Album", "Genre", "Date", "TrackNo", "DiscNo", "Comment"};

std::string Python(const std::string& tool, const std::string& path) {
    return test::Shell("/usr/bin/python3 " + test::Quote(tool) + " " + test::Quote(path));
}

// The value column of what mutagen reads, one entry per field (APEv2 items
// through ape_items.py, whose text values begin "text "; the pictures of an
// Ogg FLAC file, which mutagen's OggFLAC leaves out, through
// tools/ogg_flac_pictures.py).
std::vector<std::string> ShownValues(const std::string& path, const std::string& type) {
    std::vector<std::string> lines =
        type == "apev2" ? test::SplitLines(Python(test::ToolPath("ape_items.py"), path)) : test::MutagenLines(path);
    if (path.ends_with(".oga")) {
        for (const std::string& picture :
             test::SplitLines(Python(std::string(TESTS_DIR) + "/Windows/tools/ogg_flac_pictures.py", path)))
            lines.push_back("ogg\tPICTURE\t" + picture);
    }
    std::vector<std::string> values;
    for (const std::string& line : lines) {
        std::string value = line.substr(line.rfind('\t') + 1);
        if (type == "apev2" && value.rfind("text ", 0) == 0) value.erase(0, 5);
        values.push_back(value);
    }
    return values;
}

// Whether a shown value is the written one: as text, as a comment frame's
// text ("... text=VALUE") or as the first number of an MP4 pair "(3, 14)".
bool Holds(const std::string& shown, const std::string& value) {
    const std::string comment = " text=" + value;
    return shown == value || shown.rfind("(" + value + ",", 0) == 0 ||
           (shown.size() > comment.size() &&
            shown.compare(shown.size() - comment.size(), std::string::npos, comment) == 0);
}

void ExpectReadersSee(const TKindCase& c, const std::string& audio, const test::TagValues& values,
                      const std::string& cover) {
    const auto shown = ShownValues(audio, c.type);
    for (const std::string key : kCheckedKeys) {
        if (key == "DiscNo" && !c.writes_disc_number) continue;
        const auto value = std::find_if(values.begin(), values.end(), [&](const auto& kv) { return kv.first == key; });
        EXPECT_TRUE(
            std::any_of(shown.begin(), shown.end(), [&](const std::string& s) { return Holds(s, value->second); }))
            << key << "=" << value->second << " is in no field mutagen reads";
    }
    const std::string digest = "sha256=" + test::Sha256(cover);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& s) {
        return s.find(digest) != std::string::npos;
    })) << "the picture's bytes are in no field mutagen reads";
    const std::string title = values.front().second;
    if (c.title_reader == TTitleReader::Ffprobe) {
        EXPECT_NE(
            test::Shell("ffprobe -v error -show_entries format_tags=title:stream_tags=title -of default=nw=1:nk=1 " +
                        test::Quote(audio))
                .find(title),
            std::string::npos)
            << "ffprobe reads another title";
    } else {
        // mediainfo's console output cannot show characters outside the BMP.
        EXPECT_NE(test::Shell("mediainfo --Inform='General;%Title%' " + test::Quote(audio))
                      .find(title.substr(0, title.find("🎵"))),
                  std::string::npos)
            << "mediainfo reads another title";
    }
    if (*c.check) test::MustRun(std::string(c.check) + " " + test::Quote(audio));
}

// The tests run the programs in a folder of their own: the cover path is
// relative, the same for both builds (APEv2 writes it into the tag).
class TagKinds : public ::testing::TestWithParam<TKindCase> {
protected:
    void SetUp() override {
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
    }
    void TearDown() override { std::filesystem::current_path(saved_); }

    test::TempDir dir_;

private:
    std::filesystem::path saved_;
};

TEST_P(TagKinds, WindowsBuildWritesWhatTheReadersSeeAndWhatTheLinuxBuildWrites) {
    const TKindCase& c = GetParam();
    const test::TempDir& dir = dir_;
    const std::string cover = dir / "cover.jpg";
    test::MakeImage(cover, 640, 480, "-q:v 2");
    const std::string windows = dir / (std::string("windows") + c.extension);
    const std::string linux = dir / (std::string("linux") + c.extension);
    if (c.id3_chunk_in_front) {
        const std::string bare = dir / (std::string("bare") + c.extension);
        test::MakeAudio(bare, c.ffmpeg_options);
        test::MustRun(test::Quote(test::ToolPath("add_id3_chunk.py")) + " --id 'ID3 ' " + test::Quote(bare) + " " +
                      test::Quote(windows));
    } else {
        test::MakeAudio(windows, c.ffmpeg_options);
    }
    test::CopyFile(windows, linux);
    const test::Bytes original = test::ReadFileBytes(windows);
    const std::string audio_md5 = c.audio_decodes_apart ? test::AudioMd5(windows) : "";

    // A second tag of the same size as the first, with another title.
    for (const std::string title : {"Titre é 日本 🎵 A", "Titre é 日本 🎵 B"}) {
        SCOPED_TRACE(title);
        const bool first = title.back() == 'A';
        const auto values = Values(title, "cover.jpg");
        const std::string tags = test::WriteTagsFile(dir / "tags.ini", c.type, values, test::TagsFileMark::Utf8);
        const unsigned long inode = test::Inode(windows);

        const auto run = wintest::RunWindowsInkstamp({wintest::WindowsPath(tags), wintest::WindowsPath(windows)});
        ASSERT_EQ(run.exit_code, 0) << (run.lines.empty() ? run.err : run.lines.back());
        EXPECT_EQ(run.lines.back(), "Saved to file: " + wintest::WindowsPath(windows));
        const bool rewritten = test::Inode(windows) != inode;
        EXPECT_EQ(rewritten, first && c.first_save_rewrites) << (rewritten ? "rewritten" : "written in place");

        ExpectReadersSee(c, windows, values, cover);
        if (c.audio_decodes_apart) {
            EXPECT_EQ(test::AudioMd5(windows), audio_md5);
        } else {
            const test::Bytes now = test::ReadFileBytes(windows);
            EXPECT_TRUE(now.size() > original.size() && std::equal(original.begin(), original.end(), now.begin()));
        }
        ASSERT_EQ(test::RunInkstamp({tags, linux}).exit_code, 0);
        EXPECT_TRUE(test::ReadFileBytes(windows) == test::ReadFileBytes(linux))
            << "the Windows build wrote other bytes than the Linux build";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TagKinds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
