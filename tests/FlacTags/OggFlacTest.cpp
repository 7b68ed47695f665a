// Ogg FLAC files made by ffmpeg and by the flac encoder, tagged through the
// library and through inkstamp: the audio decodes the same, ogginfo finds
// nothing new, mutagen reads every comment and the picture packets, the
// header pages are laid out and numbered as the mapping wants, a save goes
// in place only when the new pages fill the old ones, and streams that are
// not Ogg FLAC (or are cut short) are refused and left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FlacTags/FlacTag.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "support/Bytes.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

using FlacTags::TFlacTag;
using test::Bytes;

namespace {

std::uint32_t Le32At(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// One page as read here, independently of the library's page reader.
struct Page {
    std::size_t offset = 0;
    std::uint8_t type = 0;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    std::vector<std::uint8_t> lacing;
    std::size_t body_at = 0;  // offset of the body in the file
};

std::vector<Page> PagesOf(const Bytes& file) {
    std::vector<Page> pages;
    std::size_t at = 0;
    while (at + 27 <= file.size() && std::equal(file.begin() + at, file.begin() + at + 4, "OggS")) {
        Page page;
        page.offset = at;
        page.type = file[at + 5];
        page.serial = Le32At(file, at + 14);
        page.sequence = Le32At(file, at + 18);
        page.lacing.assign(file.begin() + at + 27, file.begin() + at + 27 + file[at + 26]);
        page.body_at = at + 27 + page.lacing.size();
        std::size_t body = 0;
        for (auto value : page.lacing) body += value;
        pages.push_back(page);
        at = page.body_at + body;
    }
    EXPECT_EQ(at, file.size()) << "bytes behind the last whole page";
    return pages;
}

// One packet and the bytes each page carried of it.
struct Packet {
    Bytes bytes;
    std::vector<std::size_t> bytes_per_page;
};

std::vector<Packet> PacketsOf(const Bytes& file, const std::vector<Page>& pages) {
    std::vector<Packet> packets;
    bool open = false;
    for (const auto& page : pages) {
        std::size_t at = page.body_at;
        bool first_on_page = true;
        for (auto value : page.lacing) {
            if (!open) packets.emplace_back();
            Packet& packet = packets.back();
            if (first_on_page || !open) packet.bytes_per_page.push_back(0);
            packet.bytes.insert(packet.bytes.end(), file.begin() + at, file.begin() + at + value);
            packet.bytes_per_page.back() += value;
            at += value;
            open = value == 255;
            first_on_page = false;
        }
    }
    return packets;
}

void MakeFfmpegOggFlac(const std::string& path) { test::MakeAudio(path, "-c:a flac -f ogg"); }

void MakeEncoderOggFlac(const std::string& path) {
    const std::string wav = path + ".wav";
    test::MakeAudio(wav);
    test::MustRun("flac -s -f --ogg -o " + test::Quote(path) + " " + test::Quote(wav));
    std::remove(wav.c_str());
}

std::vector<std::string> OgginfoComplaints(const std::string& path) {
    std::vector<std::string> complaints;
    for (const auto& line : test::SplitLines(test::Shell("ogginfo " + test::Quote(path) + " 2>&1"))) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("warning") != std::string::npos || lower.find("error") != std::string::npos)
            complaints.push_back(line);
    }
    return complaints;
}

// mutagen's reading of a PICTURE block body.
std::string MutagenPicture(const test::TempDir& dir, const Bytes& body) {
    const std::string path = dir / "picture.bin";
    test::WriteFileBytes(path, body);
    return test::Shell(
        "/usr/bin/python3 -c 'import sys, hashlib; from mutagen.flac import Picture; "
        "p = Picture(open(sys.argv[1], \"rb\").read()); "
        "print(p.type, p.mime, p.width, p.height, p.depth, len(p.data), hashlib.sha256(p.data).hexdigest())' " +
        test::Quote(path) + " 2>&1");
}

// The header of the stream: the first page alone carries the mapping's
// packet; every other header page carries one metadata block, and the audio
// begins on a page of its own. Checks the numbering of all the stream's pages
// and returns the header packets behind the first.
std::vector<Packet> ExpectWellFormed(const std::string& path) {
    const Bytes file = test::ReadFileBytes(path);
    const auto pages = PagesOf(file);
    EXPECT_FALSE(pages.empty());
    if (pages.empty()) return {};
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].sequence, i) << "page " << i;
    EXPECT_EQ(pages[0].lacing, std::vector<std::uint8_t>{51});
    auto packets = PacketsOf(file, pages);
    const Bytes& first = packets.at(0).bytes;
    EXPECT_EQ(test::Hex({first.begin(), first.begin() + 7}), "7F 46 4C 41 43 01 00");
    const std::size_t count = first[7] << 8 | first[8];
    EXPECT_FALSE(first[13] & 0x80) << "STREAMINFO flagged as the last block";
    EXPECT_GT(packets.size(), count);
    std::vector<Packet> header(packets.begin() + 1, packets.begin() + 1 + std::min(count, packets.size() - 1));
    // Exactly the header packets carry block headers up to the one flagged last.
    for (std::size_t i = 0; i < header.size(); ++i) {
        const Bytes& block = header[i].bytes;
        EXPECT_GE(block.size(), 4u);
        if (block.size() < 4) continue;
        EXPECT_EQ(static_cast<std::size_t>(block[1] << 16 | block[2] << 8 | block[3]), block.size() - 4);
        EXPECT_EQ((block[0] & 0x80) != 0, i + 1 == header.size()) << "block " << i;
    }
    return header;
}

using Maker = std::function<void(const std::string&)>;
const struct {
    const char* name;
    Maker make;
} kMakers[] = {{"ffmpeg", MakeFfmpegOggFlac}, {"flac --ogg", MakeEncoderOggFlac}};

}  // namespace

TEST(OggFlacInterop, TaggedFilesKeepTheirAudioAndAreReadByEveryone) {
    test::TempDir dir;
    const std::string cover = dir / "front.png";
    test::MakeImage(cover, 300, 200);
    const std::string cover_sha = test::Sha256(cover);
    const test::TagValues values = {{"Title", "Morning Tone"},
                                    {"Artist", "The Sine Waves"},
                                    {"Album", "Test Signals"},
                                    {"Genre", "Electronic"},
                                    {"Date", "2026"},
                                    {"TrackNo", "3"},
                                    {"TrackTotal", "12"},
                                    {"DiscNo", "2"},
                                    {"DiscTotal", "3"},
                                    {"Comment", "Zoë's test"},
                                    {"AlbumArtist", "Various Oscillators"},
                                    {"Composer", "J. Fourier"},
                                    {"NameSort", "Tone, Morning"},
                                    {"ArtistSort", "Sine Waves, The"},
                                    {"AlbumArtistSort", "Oscillators, Various"},
                                    {"AlbumSort", "Signals, Test"},
                                    {"Cover", cover},
                                    {"REPLAYGAIN_ALBUM_GAIN", "-7.00 dB"},
                                    {"REPLAYGAIN_ALBUM_PEAK", "0.999"},
                                    {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
                                    {"REPLAYGAIN_TRACK_PEAK", "0.988"}};
    const std::string tags = test::WriteTagsFile(dir / "tags.ini", "flac", values);
    const std::vector<std::string> expected = {"ogg\tTITLE\tMorning Tone",
                                               "ogg\tARTIST\tThe Sine Waves",
                                               "ogg\tALBUM\tTest Signals",
                                               "ogg\tGENRE\tElectronic",
                                               "ogg\tDATE\t2026",
                                               "ogg\tTRACKNUMBER\t3",
                                               "ogg\tTRACKTOTAL\t12",
                                               "ogg\tDISC\t2",
                                               "ogg\tCOMMENT\tZoë's test",
                                               "ogg\tALBUMARTIST\tVarious Oscillators",
                                               "ogg\tCOMPOSER\tJ. Fourier",
                                               "ogg\tTITLESORT\tTone, Morning",
                                               "ogg\tARTISTSORT\tSine Waves, The",
                                               "ogg\tALBUMARTISTSORT\tOscillators, Various",
                                               "ogg\tALBUMSORT\tSignals, Test",
                                               "ogg\tREPLAYGAIN_ALBUM_GAIN\t-7.00 dB",
                                               "ogg\tREPLAYGAIN_ALBUM_PEAK\t0.999",
                                               "ogg\tREPLAYGAIN_TRACK_GAIN\t-6.50 dB",
                                               "ogg\tREPLAYGAIN_TRACK_PEAK\t0.988"};

    for (const auto& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        const std::string path = dir / "song.oga";
        maker.make(path);
        const std::string md5 = test::AudioMd5(path);
        const auto complaints = OgginfoComplaints(path);
        TFlacTag before;
        ASSERT_EQ(before.LoadFromFile(path, true), FlacTags::FlacResultOk);
        ASSERT_EQ(before.Layout.Container, FlacTags::TFlacContainer::OggFlac);

        for (int round = 0; round < 2; ++round) {  // the second save of the same tag goes in place
            SCOPED_TRACE(round);
            const unsigned long inode = test::Inode(path);
            const auto run = test::RunInkstamp({tags, path});
            ASSERT_EQ(run.exit_code, 0) << (run.lines.empty() ? "" : run.lines.back());
            if (round == 1) EXPECT_EQ(test::Inode(path), inode);

            EXPECT_EQ(test::AudioMd5(path), md5);
            int status = 0;
            const std::string flac_out = test::Shell("flac -s -t " + test::Quote(path) + " 2>&1", &status);
            EXPECT_EQ(status, 0) << flac_out;
            EXPECT_EQ(OgginfoComplaints(path), complaints);
            EXPECT_EQ(test::SplitLines(test::Shell("/usr/bin/python3 " + test::Quote(test::ToolPath("show_tags.py")) +
                                                   " " + test::Quote(path))),
                      expected);

            const auto header = ExpectWellFormed(path);
            ASSERT_GE(header.size(), 3u);
            EXPECT_EQ(header[0].bytes[0] & 0x7F, FlacTags::FlacBlockVorbisComment);
            EXPECT_EQ(header[1].bytes[0] & 0x7F, FlacTags::FlacBlockPicture);
            EXPECT_EQ(MutagenPicture(dir, {header[1].bytes.begin() + 4, header[1].bytes.end()}),
                      "3 image/png 300 200 24 " + std::to_string(test::FileSize(cover)) + " " + cover_sha + "\n");
            EXPECT_EQ(header.back().bytes[0], 0x80 | FlacTags::FlacBlockPadding);
            // The encoder's other blocks (SEEKTABLE) are kept.
            TFlacTag after;
            ASSERT_EQ(after.LoadFromFile(path, true), FlacTags::FlacResultOk);
            EXPECT_EQ(after.Layout.MetaDataBlocks.size(), before.Layout.MetaDataBlocks.size());
            EXPECT_EQ(after.Model.PictureBlocks.size(), 1u);
            EXPECT_FALSE(test::HasTemporaryFileBeside(path));
        }
    }
}

namespace {

// A tag with one comment and, when picture_block is not 0, a PNG picture
// whose PICTURE block body is that many bytes long.
void FillTag(TFlacTag& tag, std::size_t picture_block) {
    tag.SetText("TITLE", "Large Cover");
    if (picture_block == 0) return;
    FlacTags::TFlacTagCoverArtInfo info;
    info.PictureType = 3;
    info.MIMEType = "image/png";
    // Type, MIME length, MIME, description length, four numbers, data length.
    constexpr std::size_t kFixed = 4 + 4 + 9 + 4 + 16 + 4;
    Platform::TMemoryStream data(Bytes(picture_block - kFixed, 0x5A));
    ASSERT_TRUE(tag.SetPictureBlock(tag.AddPictureBlock(), data, info));
    ASSERT_EQ(tag.Model.PictureBlocks.back().Data.Size(), static_cast<std::int64_t>(picture_block));
}

std::size_t PageCount(const std::string& path) { return PagesOf(test::ReadFileBytes(path)).size(); }

}  // namespace

TEST(OggFlacSave, LargePictureSpreadsOverPagesAndTheAudioPagesFollowRenumbered) {
    test::TempDir dir;
    const std::string path = dir / "song.oga";
    MakeEncoderOggFlac(path);
    const std::string md5 = test::AudioMd5(path);
    const auto clean = OgginfoComplaints(path);
    const std::size_t pages_before = PageCount(path);

    // A rewrite: the 10,000-byte picture packet takes three pages.
    const unsigned long inode = test::Inode(path);
    TFlacTag tag;
    FillTag(tag, 10000 - 4);
    ASSERT_EQ(tag.SaveToFile(path), FlacTags::FlacResultOk);
    EXPECT_NE(test::Inode(path), inode);
    auto header = ExpectWellFormed(path);
    ASSERT_EQ(header.size(), 4u);  // comments, picture, seek table, padding
    EXPECT_EQ(header[1].bytes.size(), 10000u);
    EXPECT_EQ(header[1].bytes_per_page, (std::vector<std::size_t>{4335, 4335, 1330}));
    EXPECT_EQ(header[3].bytes.size(), 4u + 4092u);
    // The header went from comments, seek table and padding (one page each)
    // to six pages; every audio page moved by three.
    EXPECT_EQ(PageCount(path), pages_before + 3);
    EXPECT_EQ(test::AudioMd5(path), md5);
    EXPECT_EQ(OgginfoComplaints(path), clean);

    // A picture packet of two pages and a byte, and a padding packet of 5
    // bytes.
    TFlacTag small;
    FillTag(small, 2 * 4335 + 1 - 4);
    small.PaddingSizeToWrite = 1;
    ASSERT_EQ(small.SaveToFile(path), FlacTags::FlacResultOk);
    header = ExpectWellFormed(path);
    ASSERT_EQ(header.size(), 4u);
    EXPECT_EQ(header[1].bytes_per_page.size(), 3u);
    EXPECT_EQ(header[3].bytes.size(), 5u);
    const auto size = test::FileSize(path);

    // The same bytes in fewer pages would move every audio page's number:
    // that is a rewrite, never a renumbering of the audio pages in place.
    const unsigned long inode_before = test::Inode(path);
    TFlacTag none;
    FillTag(none, 0);
    none.PaddingSizeToWrite = 20000;
    ASSERT_EQ(none.SaveToFile(path), FlacTags::FlacResultOk);
    EXPECT_NE(test::Inode(path), inode_before);
    EXPECT_NE(test::FileSize(path), size);
    header = ExpectWellFormed(path);
    ASSERT_EQ(header.size(), 3u);  // comments, seek table, padding
    EXPECT_EQ(header[2].bytes.size(), 4u + 20000u);
    EXPECT_EQ(test::AudioMd5(path), md5);
    EXPECT_EQ(OgginfoComplaints(path), clean);
    std::string out;
    int status = 0;
    out = test::Shell("flac -s -t " + test::Quote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}

TEST(OggFlacSave, InPlaceWithTheSamePagesTouchesNoAudioPage) {
    test::TempDir dir;
    const std::string path = dir / "song.oga";
    MakeFfmpegOggFlac(path);
    TFlacTag first;
    FillTag(first, 600);
    ASSERT_EQ(first.SaveToFile(path), FlacTags::FlacResultOk);
    TFlacTag loaded;
    ASSERT_EQ(loaded.LoadFromFile(path, false), FlacTags::FlacResultOk);
    const Bytes before = test::ReadFileBytes(path);

    TFlacTag second;
    FillTag(second, 700);  // a larger picture, taken from the padding
    ASSERT_EQ(second.SaveToFile(path), FlacTags::FlacResultOk);
    const Bytes after = test::ReadFileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(
        std::equal(before.begin() + loaded.Layout.AudioStart, before.end(), after.begin() + loaded.Layout.AudioStart));
    EXPECT_NE(before, after);
    ExpectWellFormed(path);
}

TEST(OggFlacRead, StreamsThatAreNotOggFlacOrAreCutShortAreRefusedAndLeftAlone) {
    test::TempDir dir;
    test::MakeAudio(dir / "opus.opus", "-c:a libopus");
    test::MakeAudio(dir / "vorbis.ogg", "-c:a libvorbis");
    MakeEncoderOggFlac(dir / "base.oga");
    const Bytes base = test::ReadFileBytes(dir / "base.oga");
    const auto patched = [&](std::size_t at, const Bytes& bytes) {
        Bytes copy = base;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + at);
        return copy;
    };
    TFlacTag loaded;
    ASSERT_EQ(loaded.LoadFromFile(dir / "base.oga", false), FlacTags::FlacResultOk);
    const auto pages = PagesOf(base);
    ASSERT_GE(pages.size(), 4u);
    // The encoder's header: comments, seek table, padding, a page each.
    ASSERT_EQ(base[pages[2].body_at], FlacTags::FlacBlockSeekTable);
    const std::size_t seek_table = pages[2].body_at;
    const std::size_t seek_table_length = pages[2].lacing.at(0) - 4;
    test::WriteFileBytes(dir / "cut_in_header.oga", {base.begin(), base.begin() + pages[3].offset + 100});
    test::WriteFileBytes(dir / "cut_behind_first_page.oga", {base.begin(), base.begin() + 79});
    test::WriteFileBytes(dir / "version_2.oga", patched(28 + 5, {2}));
    test::WriteFileBytes(dir / "no_streaminfo_marker.oga", patched(28 + 9, {'f', 'L', 'a', 'X'}));
    test::WriteFileBytes(dir / "streaminfo_last.oga", patched(28 + 13, {0x80}));
    // Another stream's page in the header, and a last block that ends
    // before its page does (the audio would lose the bytes behind it).
    test::WriteFileBytes(dir / "foreign_page.oga", patched(pages[2].offset + 14, {0x12, 0x34, 0x56, 0x78}));
    test::WriteFileBytes(dir / "last_block_short.oga",
                         patched(seek_table, {0x80 | FlacTags::FlacBlockSeekTable, 0, 0,
                                              static_cast<std::uint8_t>(seek_table_length - 1)}));

    constexpr int kThrows = -1;
    struct Case {
        const char* file;
        int load;  // kThrows: EReadError from LoadFromFile and SaveToFile
    } cases[] = {
        {"opus.opus", FlacTags::FlacResultNotOggFlac},
        {"vorbis.ogg", FlacTags::FlacResultNotOggFlac},
        {"version_2.oga", FlacTags::FlacResultNotOggFlac},
        {"no_streaminfo_marker.oga", FlacTags::FlacResultNotRecognised},
        {"streaminfo_last.oga", FlacTags::FlacResultNoMetadataBlocks},
        {"last_block_short.oga", FlacTags::FlacResultNotRecognised},
        {"cut_in_header.oga", kThrows},
        {"cut_behind_first_page.oga", kThrows},
        {"foreign_page.oga", kThrows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir / c.file;
        const std::string sha = test::Sha256(path);
        TFlacTag tag;
        if (c.load == kThrows) {
            EXPECT_THROW(tag.LoadFromFile(path, true), Platform::EReadError);
        } else {
            EXPECT_EQ(tag.LoadFromFile(path, true), c.load);
            if (c.load != FlacTags::FlacResultNoMetadataBlocks) EXPECT_EQ(tag.Layout.AudioStart, 0);
        }
        TFlacTag save;
        FillTag(save, 100);
        if (c.load == kThrows) EXPECT_THROW(save.SaveToFile(path), Platform::EReadError);
        else EXPECT_EQ(save.SaveToFile(path), FlacTags::FlacResultFailed);
        EXPECT_EQ(test::Sha256(path), sha);
        EXPECT_FALSE(test::HasTemporaryFileBeside(path));
    }
}
