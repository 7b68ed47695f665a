// inkstamp on real Ogg Opus and Vorbis files made by ffmpeg, opusenc and
// oggenc: the checkers of the Ogg tools find nothing wrong, mutagen and
// ffprobe read every field and the picture, the audio decodes the same, and
// the pages are numbered right.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "OggFixtures.h"
#include "OggTags/OpusTag.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

using oggtest::Bytes;

const test::TagValues kValues = {
    {"Title", "Morning T\xC3\xB6ne"},
    {"Artist", "The Sine Waves"},
    {"Album", "Test Signals"},
    {"Genre", "Electronic"},
    {"Date", "2026"},
    {"TrackNo", "3"},
    {"TrackTotal", "12"},
    {"DiscNo", "1"},
    {"DiscTotal", "2"},
    {"Comment", "tagged"},
    {"AlbumArtist", "Various"},
    {"Composer", "J. Fourier"},
    {"ArtistSort", "Sine Waves, The"},
    {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
};

// What mutagen reads after a run with kValues and a cover, in file order.
std::vector<std::string> ExpectedFields(const std::string& picture_line) {
    return {"TITLE\tMorning T\xC3\xB6ne",
            "ARTIST\tThe Sine Waves",
            "GENRE\tElectronic",
            "TRACKNUMBER\t3",
            "TOTALTRACKS\t12",
            "DATE\t2026",
            "DISCNUMBER\t1",
            "ALBUM\tTest Signals",
            "COMMENT\ttagged",
            picture_line};
}

std::string PictureLine(const std::string& cover, const std::string& mime, int width, int height) {
    const std::string sha = test::Sha256(cover);
    return "PICTURE\ttype=3 mime=" + mime + " desc=Cover width=" + std::to_string(width) +
           " height=" + std::to_string(height) + " depth=" + (width ? "24" : "0") +
           " colors=0 size=" + std::to_string(test::FileSize(cover)) + " sha256=" + sha;
}

std::string FfprobeTags(const std::string& path) {
    return test::Shell(
        "ffprobe -v error -show_entries stream_tags:stream=codec_name:stream_disposition=attached_pic "
        "-of default=nw=1 " +
        test::Quote(path) + " 2>&1");
}

// Every page of every stream numbered on from 0 with a right checksum.
void ExpectPagesInOrder(const std::string& path) {
    const Bytes bytes = test::ReadFileBytes(path);
    const auto pages = oggtest::PagesOf(bytes);
    ASSERT_FALSE(pages.empty());
    std::size_t covered = 0;
    std::map<std::uint32_t, std::uint32_t> next;
    for (const auto& page : pages) {
        EXPECT_TRUE(page.checksum_ok) << page.offset;
        if (page.header_type & 2) next[page.serial] = 0;
        EXPECT_EQ(page.sequence, next[page.serial]) << "page at " << page.offset;
        next[page.serial] = page.sequence + 1;
        covered += page.bytes.size();
    }
    EXPECT_EQ(static_cast<std::int64_t>(covered) + pages.front().offset, static_cast<std::int64_t>(bytes.size()));
}

void ExpectClean(const std::string& path, bool opus) {
    std::string report;
    EXPECT_TRUE(oggtest::CheckerIsClean("ogginfo", path, &report)) << report;
    if (opus) EXPECT_TRUE(oggtest::CheckerIsClean("opusinfo", path, &report)) << report;
}

struct TSource {
    const char* name;
    bool opus;
    std::function<void(const std::string&)> make;
};
void PrintTo(const TSource& s, std::ostream* os) { *os << s.name; }

class OggInterop : public ::testing::TestWithParam<TSource> {
protected:
    test::RunResult Tag(const std::string& audio, const std::string& cover, test::TagValues values = kValues) {
        values.push_back({"Cover", cover});
        return test::RunInkstamp({test::WriteTagsFile(dir_ / "tags.ini", "ogg", values), audio});
    }
    test::TempDir dir_;
};

TEST_P(OggInterop, EveryReaderSeesTheTagAndTheAudioIsKept) {
    const TSource& source = GetParam();
    const std::string audio = dir_ / (std::string("a.") + (source.opus ? "opus" : "ogg"));
    source.make(audio);
    const std::string cover = dir_ / "cover.png";
    test::MakeImage(cover, 300, 200);
    const std::string md5 = test::AudioMd5(audio);

    const auto run = Tag(audio, cover);
    ASSERT_EQ(run.exit_code, 0) << run.lines.back();
    ExpectClean(audio, source.opus);
    EXPECT_EQ(oggtest::MutagenFields(audio), ExpectedFields(PictureLine(cover, "image/png", 300, 200)));
    const std::string probe = FfprobeTags(audio);
    for (const char* line :
         {"TAG:TITLE=Morning T\xC3\xB6ne", "TAG:ARTIST=The Sine Waves", "TAG:GENRE=Electronic", "TAG:track=3",
          "TAG:TOTALTRACKS=12", "TAG:DATE=2026", "TAG:disc=1", "TAG:ALBUM=Test Signals", "TAG:COMMENT=tagged",
          "codec_name=png", "DISPOSITION:attached_pic=1"})
        EXPECT_NE(probe.find(line), std::string::npos) << line << "\n" << probe;
    EXPECT_EQ(test::AudioMd5(audio), md5);
    ExpectPagesInOrder(audio);

    // The same tag again fills the pages it wrote: in place.
    const auto inode = test::Inode(audio);
    const auto size = test::FileSize(audio);
    ASSERT_EQ(Tag(audio, cover).exit_code, 0);
    EXPECT_EQ(test::Inode(audio), inode);
    EXPECT_EQ(test::FileSize(audio), size);
    EXPECT_EQ(oggtest::MutagenFields(audio), ExpectedFields(PictureLine(cover, "image/png", 300, 200)));
    EXPECT_EQ(test::AudioMd5(audio), md5);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, OggInterop,
    ::testing::Values(TSource{"ffmpeg_opus", true, [](const std::string& p) { oggtest::MakeOpusWithFfmpeg(p); }},
                      TSource{"opusenc", true, [](const std::string& p) { oggtest::MakeOpusWithOpusenc(p); }},
                      TSource{"oggenc", false, [](const std::string& p) { oggtest::MakeVorbisWithOggenc(p); }},
                      TSource{"ffmpeg_vorbis", false,
                              [](const std::string& p) { test::MakeAudio(p, "-c:a libvorbis", 2.0); }}),
    [](const auto& info) { return std::string(info.param.name); });

class OggInteropFile : public OggInterop {};

// A Vorbis comment header over two pages, and one whose setup header goes on
// in a page behind the pages the reader takes: both are replaced by a short
// comment, the rest of the setup pages keep their bytes.
TEST_F(OggInteropFile, VorbisHeadersOverSeveralPages) {
    const struct {
        const char* what;
        std::size_t comment_size;
        bool setup_open;
        std::uint32_t last_header_page;
    } cases[] = {{"comment over two pages", 70000, false, 2}, {"setup going on behind", 63400, true, 1}};
    const std::string cover = dir_ / "cover.png";
    test::MakeImage(cover, 40, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string audio = dir_ / "long.ogg";
        oggtest::MakeVorbisWithOggenc(audio, "-c " + test::Quote("COMMENT=" + std::string(c.comment_size, 'x')));
        OggTags::TOpusTag before;
        ASSERT_EQ(before.LoadFromFile(audio), 0);
        ASSERT_EQ(before.LastHeaderSequence, c.last_header_page) << "pick another comment size for this encoder";
        ASSERT_EQ(before.SetupOpen, c.setup_open) << "pick another comment size for this encoder";
        const std::string md5 = test::AudioMd5(audio);
        const Bytes old_bytes = test::ReadFileBytes(audio);

        ASSERT_EQ(Tag(audio, cover).exit_code, 0);
        ExpectClean(audio, false);
        EXPECT_EQ(oggtest::MutagenFields(audio), ExpectedFields(PictureLine(cover, "image/png", 40, 30)));
        EXPECT_EQ(test::AudioMd5(audio), md5);
        ExpectPagesInOrder(audio);
        // The pages behind the header differ in their number and checksum only.
        const Bytes new_bytes = test::ReadFileBytes(audio);
        const auto old_pages = oggtest::PagesOf(old_bytes), new_pages = oggtest::PagesOf(new_bytes);
        const std::size_t old_header = before.LastHeaderSequence + 1;
        OggTags::TOpusTag after;
        ASSERT_EQ(after.LoadFromFile(audio), 0);
        const std::size_t new_header = after.LastHeaderSequence + 1;
        ASSERT_EQ(old_pages.size() - old_header, new_pages.size() - new_header);
        for (std::size_t i = 0; old_header + i < old_pages.size(); ++i)
            EXPECT_EQ(Bytes(old_pages[old_header + i].bytes.begin() + 26, old_pages[old_header + i].bytes.end()),
                      Bytes(new_pages[new_header + i].bytes.begin() + 26, new_pages[new_header + i].bytes.end()));
    }
}

// An ID3v2 tag in front of the stream stays as it was.
TEST_F(OggInteropFile, LeadingId3v2TagIsKept) {
    const std::string plain = dir_ / "plain.opus", audio = dir_ / "id3.opus";
    oggtest::MakeOpusWithFfmpeg(plain);
    const Bytes id3 = test::Concat(test::Id3v2Header(3, 0, 100), Bytes(100, 0));
    test::WriteFileBytes(audio, test::Concat(id3, test::ReadFileBytes(plain)));
    const std::string md5 = test::AudioMd5(plain);
    ASSERT_EQ(Tag(audio, "").exit_code, 0);
    const Bytes bytes = test::ReadFileBytes(audio);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 110), id3);
    OggTags::TOpusTag tag;
    ASSERT_EQ(tag.LoadFromFile(audio), 0);
    EXPECT_EQ(tag.GetText("TITLE"), "Morning T\xC3\xB6ne");
    EXPECT_EQ(test::AudioMd5(audio), md5);
    test::WriteFileBytes(plain, Bytes(bytes.begin() + 110, bytes.end()));
    ExpectClean(plain, true);
}

// Two streams chained: the first gets the tag and new page numbers, the
// second keeps every byte.
TEST_F(OggInteropFile, ChainedStreamBehindIsUntouched) {
    const std::string first = dir_ / "1.opus", second = dir_ / "2.opus", audio = dir_ / "chain.opus";
    oggtest::MakeOpusWithOpusenc(first, "--serial 1");
    oggtest::MakeOpusWithOpusenc(second, "--serial 2");
    const Bytes tail = test::ReadFileBytes(second);
    test::WriteFileBytes(audio, test::Concat(test::ReadFileBytes(first), tail));
    const std::string cover = dir_ / "cover.png";
    test::MakeImage(cover, 800, 800, "-vf noise=alls=100:allf=t");  // several pages of picture
    ASSERT_EQ(Tag(audio, cover).exit_code, 0);
    const Bytes bytes = test::ReadFileBytes(audio);
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), bytes.end()), tail);
    ExpectPagesInOrder(audio);
    ExpectClean(audio, true);
}

// A cover of about 2 MB spreads over hundreds of pages.
TEST_F(OggInteropFile, LargeCoverIsReadWhole) {
    const std::string audio = dir_ / "a.opus", cover = dir_ / "big.jpg";
    oggtest::MakeOpusWithFfmpeg(audio);
    test::MustRun("convert -size 1000x1000 xc: +noise Random -quality 100 " + test::Quote(cover));
    ASSERT_GT(test::FileSize(cover), 1500000);
    const std::string md5 = test::AudioMd5(audio);
    ASSERT_EQ(Tag(audio, cover).exit_code, 0);
    ExpectClean(audio, true);
    EXPECT_EQ(oggtest::MutagenFields(audio), ExpectedFields(PictureLine(cover, "image/jpeg", 0, 0)));
    EXPECT_EQ(test::AudioMd5(audio), md5);
    ExpectPagesInOrder(audio);
}

// One second of Theora video beside a Vorbis or Opus stream, muxed by
// ffmpeg with the audio first or second.
void MakeWithVideo(const std::string& path, const std::string& audio_codec, bool audio_first) {
    test::MustRun(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000 -t 1 " +
        std::string(audio_first ? "-map 1:a -map 0:v" : "-map 0:v -map 1:a") + " -c:v libtheora -c:a " + audio_codec +
        " -f ogg " + test::Quote(path));
}

// The whole pages of the streams other than serial, in file order.
std::vector<Bytes> OtherStreamPages(const std::string& path, std::uint32_t serial) {
    std::vector<Bytes> pages;
    for (const auto& page : oggtest::PagesOf(test::ReadFileBytes(path)))
        if (page.serial != serial) pages.push_back(page.bytes);
    return pages;
}

// The decoded video, the cover (an attached picture to ffmpeg) left out.
std::string VideoMd5(const std::string& path) {
    return test::Shell("ffmpeg -nostdin -v error -i " + test::Quote(path) + " -map 0:V -f md5 - 2>&1");
}

// Ogg files with a video stream beside the audio: the audio stream, first
// or not, gets the tag (with its pages renumbered); every page of the video
// stream keeps its bytes, pages of it among the audio stream's header pages
// too. The readers see the tag, both streams decode as before, and a second
// run changes nothing.
TEST_F(OggInteropFile, StreamsBesideTheAudioAreKept) {
    const std::string cover = dir_ / "cover.png";
    test::MakeImage(cover, 120, 120, "-vf noise=alls=100:allf=t");  // a comment header over several pages

    // The video's comment page moved in among the pages of a comment
    // header that a first run spread over several pages.
    const std::string spread = dir_ / "spread.ogg";
    MakeWithVideo(spread, "libvorbis", true);
    ASSERT_EQ(Tag(spread, cover).exit_code, 0);
    {
        auto pages = oggtest::PagesOf(test::ReadFileBytes(spread));
        ASSERT_GE(pages.size(), 6u);
        const std::uint32_t audio_serial = pages[0].serial;
        ASSERT_EQ(pages[2].serial, audio_serial);
        ASSERT_EQ(pages[3].serial, audio_serial);  // the comment header goes on
        const auto video =
            std::find_if(pages.begin() + 2, pages.end(), [&](const auto& p) { return p.serial != audio_serial; });
        ASSERT_NE(video, pages.end());
        const oggtest::Page moved = *video;
        pages.erase(video);
        pages.insert(pages.begin() + 3, moved);
        Bytes bytes;
        for (const auto& page : pages) bytes = test::Concat(bytes, page.bytes);
        test::WriteFileBytes(spread, bytes);
    }

    const struct {
        const char* name;
        bool video_among_header_pages;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"Vorbis first", false, [](const std::string& p) { MakeWithVideo(p, "libvorbis", true); }},
        {"Vorbis second", false, [](const std::string& p) { MakeWithVideo(p, "libvorbis", false); }},
        {"Opus second", false, [](const std::string& p) { MakeWithVideo(p, "libopus", false); }},
        {"video page among the comment pages", true, [&](const std::string& p) { test::CopyFile(spread, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string audio = dir_ / "video.ogg";
        c.make(audio);
        OggTags::TOpusTag before;
        ASSERT_EQ(before.LoadFromFile(audio), 0);
        EXPECT_EQ(before.OtherPages.size(), c.video_among_header_pages ? 1u : 0u);
        const std::uint32_t serial = before.FirstPage.SerialNumber;
        const auto video_pages = OtherStreamPages(audio, serial);
        ASSERT_FALSE(video_pages.empty());
        const std::string md5 = test::AudioMd5(audio), video_md5 = VideoMd5(audio);

        ASSERT_EQ(Tag(audio, cover).exit_code, 0);
        EXPECT_EQ(OtherStreamPages(audio, serial), video_pages);
        EXPECT_EQ(test::AudioMd5(audio), md5);
        EXPECT_EQ(VideoMd5(audio), video_md5);
        ExpectPagesInOrder(audio);
        ExpectClean(audio, false);
        std::vector<std::string> fields;
        for (const std::string& line : test::MutagenLines(audio, "ogg")) fields.push_back(line.substr(4));
        EXPECT_EQ(fields, ExpectedFields(PictureLine(cover, "image/png", 120, 120)));
        EXPECT_EQ(test::Shell("mediainfo --Inform='General;%Title%|%Performer%|%Album%|%Cover%' " + test::Quote(audio)),
                  "Morning T\xC3\xB6ne|The Sine Waves|Test Signals|Yes\n");
        // (mediainfo's cover data of an Ogg stream stops inside a comment
        // header over several pages, with or without video: the picture
        // bytes are checked through mutagen above.)

        const Bytes tagged = test::ReadFileBytes(audio);
        ASSERT_EQ(Tag(audio, cover).exit_code, 0);
        EXPECT_EQ(test::ReadFileBytes(audio), tagged) << "a second run changes nothing";
    }
}

}  // namespace
