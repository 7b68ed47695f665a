// The fields of an Opus or Vorbis comment header, and reading it from the
// first pages of a stream.
#include "OggTags/OpusTag.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>

#include "OggTags/LeadingId3v2.h"
#include "OggTags/OggStream.h"
#include "OggTags/PictureBlockCodec.h"
#include "Platform/Base64.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/TextEncoding.h"

namespace OggTags {

namespace {

constexpr std::string_view kOpusMagic{"OpusTags", 8};
constexpr std::string_view kVorbisMagic{"\x03vorbis", 7};

std::string_view MagicOf(TOggStreamKind kind) { return kind == TOggStreamKind::Opus ? kOpusMagic : kVorbisMagic; }

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// The header is not one this library reads or writes.
struct ENoHeader : std::exception {};

// Whether a page begins with an Opus or Vorbis identification packet.
bool BeginsAudioStream(const std::vector<std::uint8_t>& page, const TOggPageHeader& header) {
    const auto at = static_cast<std::ptrdiff_t>(std::min(header.HeaderSize(), page.size()));
    const std::vector<std::uint8_t> body(page.begin() + at,
                                         page.begin() + std::min<std::ptrdiff_t>(at + 8, std::ssize(page)));
    return StartsWith(body, {"OpusHead", 8}) || StartsWith(body, {"\x01vorbis", 7});
}

}  // namespace

int TOpusTag::FrameIndex(const std::string& name) const {
    for (std::size_t i = 0; i < comments_.Fields.size(); ++i)
        if (Platform::SameTextAscii(comments_.Fields[i].Name, name)) return static_cast<int>(i);
    return -1;
}

int TOpusTag::AddFrame(const std::string& name) {
    comments_.Fields.push_back({name, {}});
    formats_.push_back(TFrameFormat::None);
    return FrameCount() - 1;
}

bool TOpusTag::DeleteFrame(int index) {
    if (index < 0 || index >= FrameCount()) return false;
    comments_.Fields.erase(comments_.Fields.begin() + index);
    formats_.erase(formats_.begin() + index);
    return true;
}

void TOpusTag::DeleteAllFrames() {
    comments_.Fields.clear();
    formats_.clear();
}

void TOpusTag::AddTextFrame(const std::string& name, const std::string& value) {
    const auto index = static_cast<std::size_t>(AddFrame(name));
    comments_.Fields[index].Value = value;
    formats_[index] = TFrameFormat::Text;
}

void TOpusTag::SetText(const std::string& name, const std::string& value) {
    const int index = FrameIndex(name);
    if (index < 0) return AddTextFrame(name, value);
    comments_.Fields[static_cast<std::size_t>(index)].Value = value;
    formats_[static_cast<std::size_t>(index)] = TFrameFormat::Text;
}

std::string TOpusTag::GetText(const std::string& name) const {
    const int index = FrameIndex(name);
    if (index < 0 || FrameFormat(index) != TFrameFormat::Text) return {};
    return FrameValue(index);
}

bool TOpusTag::AddCoverArt(Platform::TStream& picture_data, const TOpusVorbisCoverArtInfo& info) {
    return SetPictureFrame(AddFrame(kPictureFieldName), picture_data, info);
}

bool TOpusTag::SetPictureFrame(int index, Platform::TStream& picture_data, const TOpusVorbisCoverArtInfo& info) {
    if (index < 0 || index >= FrameCount() || FrameName(index) != kPictureFieldName) return false;
    const auto at = static_cast<std::size_t>(index);
    formats_[at] = TFrameFormat::Picture;
    try {
        TPictureBlock picture;
        picture.PictureType = info.PictureType;
        picture.MIMEType = Platform::LowerAscii(info.MIMEType);
        picture.Description = info.Description;
        // Readers take the four numbers as all known or all unknown (0): a
        // picture of unknown size is described by none of them.
        if (info.Width != 0 && info.Height != 0) {
            picture.Width = info.Width;
            picture.Height = info.Height;
            picture.ColorDepth = info.ColorDepth;
            picture.ColorsUsed = info.ColorsUsed;
        }
        picture_data.SetPosition(0);
        picture.Data = picture_data.ReadBytes(static_cast<std::size_t>(picture_data.Size()));
        std::vector<std::uint8_t> body = BuildPictureBlock(picture);
        picture.Data = {};
        comments_.Fields[at].Value = Platform::Base64Encode(body);
        return true;
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const Platform::Exception&) {
        // The picture stream cut short or refusing a seek: no picture.
        return false;
    }
}

std::vector<std::uint8_t> TOpusTag::BuildCommentPacket(std::int64_t padding) const {
    const std::string_view magic = MagicOf(StreamKind);
    std::vector<std::uint8_t> packet;
    packet.reserve(static_cast<std::size_t>(CalculateTagSize() + padding));
    packet.insert(packet.end(), magic.begin(), magic.end());
    AppendVorbisComments(packet, comments_);
    if (StreamKind == TOggStreamKind::Vorbis) packet.push_back(0x01);
    packet.resize(packet.size() + static_cast<std::size_t>(padding), 0);
    return packet;
}

std::int64_t TOpusTag::CalculateTagSize() const {
    return static_cast<std::int64_t>(MagicOf(StreamKind).size() + VorbisCommentsSize(comments_)) +
           (StreamKind == TOggStreamKind::Vorbis ? 1 : 0);
}

void TOpusTag::Clear() {
    DeleteAllFrames();
    FileName.clear();
    comments_.Vendor.clear();
    Loaded = false;
}

int TOpusTag::LoadFromFile(const std::string& file_name) {
    Loaded = false;
    StreamKind = TOggStreamKind::Unknown;
    if (!Platform::FileExists(file_name)) return OggResultCannotOpen;
    try {
        Platform::TFileStream file(file_name, Platform::FileOpenMode::Read);
        const int result = LoadFromStream(file);
        if (result == OggResultOk) FileName = file_name;
        return result;
    } catch (const Platform::EFOpenError&) {
        return OggResultCannotOpen;
    } catch (const std::exception&) {
        return OggResultFailed;
    }
}

int TOpusTag::LoadFromStream(Platform::TStream& stream) {
    Clear();
    StreamKind = TOggStreamKind::Unknown;
    SetupHeader.clear();
    SetupOpen = true;
    int result = OggResultFailed;
    std::int64_t at = -1;
    const auto forget = [this] {
        Clear();
        StreamKind = TOggStreamKind::Unknown;
        SetupHeader.clear();
    };
    try {
        at = stream.Position();
        ReadHeader(stream);
        Loaded = true;
        result = OggResultOk;
    } catch (const ENoHeader&) {
        forget();
    } catch (const Platform::Exception&) {
        forget();  // a comment list cut short, or a read that failed
    }
    try {
        if (at >= 0) stream.SetPosition(at);
    } catch (const Platform::Exception&) {
        // A seek refused on the way out: the result stands.
    }
    return result;
}

namespace {

// The identification page holds one whole packet and nothing else.
void CheckIdentificationPage(const TOggPageHeader& page) {
    for (std::size_t i = 0; i < page.SegmentCount; ++i)
        if ((page.LacingValues[i] < 255) != (i + 1 == page.SegmentCount)) throw ENoHeader();
    if (page.SegmentCount == 0 || (page.HeaderType & kPageContinued)) throw ENoHeader();
}

// The packets of the comment header being read: the comment packet, then
// (Vorbis) the setup header on the same pages.
struct THeaderPackets {
    std::vector<std::uint8_t> Comment;
    std::vector<std::uint8_t>& Setup;
    bool CommentDone = false;
    bool SetupDone = false;

    // Takes the segments of one page of the stream.
    void Take(const TOggPageHeader& header, const std::uint8_t* body) {
        for (std::size_t i = 0; i < header.SegmentCount; ++i) {
            const std::uint8_t value = header.LacingValues[i];
            if (!CommentDone) {
                Comment.insert(Comment.end(), body, body + value);
                CommentDone = value < 255;
            } else if (SetupDone) {
                throw ENoHeader();  // more packets behind the setup header on its page
            } else {
                Setup.insert(Setup.end(), body, body + value);
                SetupDone = value < 255;
            }
            body += value;
        }
    }
};

// The first page, and the pages behind it that begin further streams: the
// first of them that begins an Opus or Vorbis stream is the identification
// page, or else the first page. The stream ends behind the last of them.
void FindIdentificationPage(Platform::TStream& stream, TOGGStream& pages, TOggCommentHeader& into) {
    Platform::TMemoryStream page;
    bool audio = false;
    for (bool first_page = true;; first_page = false) {
        const std::int64_t at = stream.Position();
        page.Clear();
        TOggPageHeader begins;
        const bool read = pages.CopyPage(page) && ParsePageHeader(page.Bytes().data(), page.Bytes().size(), begins);
        if (first_page && !read) throw ENoHeader();
        if (!first_page && (!read || !(begins.HeaderType & kPageFirst))) {
            stream.SetPosition(at);
            return;
        }
        const bool begins_audio = BeginsAudioStream(page.Bytes(), begins);
        if (first_page || (begins_audio && !audio)) {
            into.FirstPage = begins;
            into.FirstPageEnd = stream.Position();
            audio = begins_audio;
        }
    }
}

// The comment packet: pages of the same stream, the first starting it.
// Pages of other streams are passed over, and noted once the comment header
// has begun. Returns the packet; the setup header that shares its pages
// goes into SetupHeader.
std::vector<std::uint8_t> ReadCommentPages(Platform::TStream& stream, TOGGStream& pages, TOggCommentHeader& into) {
    Platform::TMemoryStream page;
    THeaderPackets packets{{}, into.SetupHeader};
    bool first = true;
    TOggPageHeader header;
    while (!packets.CommentDone) {
        const std::int64_t at = stream.Position();
        page.Clear();
        if (!pages.CopyPage(page)) throw ENoHeader();  // cut short, or never ends
        const auto& bytes = page.Bytes();
        ParsePageHeader(bytes.data(), bytes.size(), header);
        if (header.SerialNumber != into.FirstPage.SerialNumber) {
            if (!first) into.OtherPages.push_back({at, stream.Position() - at});
            continue;
        }
        if (((header.HeaderType & kPageContinued) != 0) == first) throw ENoHeader();
        if (first) into.CommentStart = at;
        first = false;
        packets.Take(header, bytes.data() + header.HeaderSize());
    }
    into.CommentEnd = stream.Position();
    into.LastHeaderSequence = header.PageSequence;
    into.SetupOpen = !packets.SetupDone;
    return std::move(packets.Comment);
}

// The kind of stream by the packet's magic, and the fields behind it.
void TakeComments(const std::vector<std::uint8_t>& packet, TOggCommentHeader& into) {
    if (StartsWith(packet, kOpusMagic)) into.StreamKind = TOggStreamKind::Opus;
    else if (StartsWith(packet, kVorbisMagic)) into.StreamKind = TOggStreamKind::Vorbis;
    else throw ENoHeader();
    // An Opus comment header ends its page: what follows on it is not ours.
    if (into.StreamKind == TOggStreamKind::Opus && !into.SetupHeader.empty()) throw ENoHeader();

    const std::size_t magic = MagicOf(into.StreamKind).size();
    TVorbisCommentParse parse = ParseVorbisComments(packet.data() + magic, packet.size() - magic);
    into.Comments.Vendor = std::move(parse.Comments.Vendor);
    for (auto& field : parse.Comments.Fields) {
        field.Name = Platform::UpperAscii(field.Name);
        into.Comments.Fields.push_back(std::move(field));
    }
}

}  // namespace

// The identification page, then the pages of the comment packet, one
// packet at a time by the lacing values; throws when the stream does not
// hold a header this library can replace.
void ReadOggCommentHeader(Platform::TStream& stream, TOggCommentHeader& into) {
    const std::int64_t start = stream.Position();
    const std::uint64_t id3 = LeadingId3v2Size(stream, start);
    into.HeaderStart = id3 > 0 && id3 <= static_cast<std::uint64_t>(stream.Size() - start)
                           ? start + static_cast<std::int64_t>(id3)
                           : start;
    stream.SetPosition(into.HeaderStart);
    into.OtherPages.clear();
    TOGGStream pages(&stream);
    if (!pages.HasTemplate) throw ENoHeader();
    FindIdentificationPage(stream, pages, into);
    CheckIdentificationPage(into.FirstPage);
    TakeComments(ReadCommentPages(stream, pages, into), into);
}

void TOpusTag::ReadHeader(Platform::TStream& stream) {
    TOggCommentHeader read;
    ReadOggCommentHeader(stream, read);
    StreamKind = read.StreamKind;
    HeaderStart = read.HeaderStart;
    FirstPageEnd = read.FirstPageEnd;
    CommentStart = read.CommentStart;
    CommentEnd = read.CommentEnd;
    FirstPage = read.FirstPage;
    OtherPages = std::move(read.OtherPages);
    LastHeaderSequence = read.LastHeaderSequence;
    SetupHeader = std::move(read.SetupHeader);
    SetupOpen = read.SetupOpen;
    comments_ = std::move(read.Comments);
    for (const auto& field : comments_.Fields)
        formats_.push_back(field.Name == kPictureFieldName ? TFrameFormat::Picture : TFrameFormat::Text);
}

}  // namespace OggTags
