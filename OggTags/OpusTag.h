// TOpusTag: the comment header of an Ogg Opus or Ogg Vorbis stream, its
// fields (NAME=value, pictures as METADATA_BLOCK_PICTURE), loading it from a
// file and saving it into one.
//
// The fields are a Vorbis comment list (VorbisCommentCodec.h): a
// name as it was passed (upper-cased when read from a file) and the value's
// bytes exactly as written behind "=" (UTF-8 text, or the Base64 text of a
// picture).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OggTags/OggCommentHeader.h"
#include "OggTags/OggPage.h"
#include "OggTags/VorbisCommentCodec.h"
#include "Platform/Stream.h"

namespace OggTags {

class TOGGStream;

// Result codes of LoadFromFile and SaveToFile.
enum OggResult : int {
    OggResultOk = 0,
    OggResultCannotOpen = 4,       // no file at the path, or it cannot be opened
    OggResultNoCommentHeader = 9,  // no Opus or Vorbis comment header on the second page
    OggResultInUse = 10,           // a rewrite is needed and another process holds the file
    OggResultFailed = 65535,       // anything else; the file is as it was
};

enum class TFrameFormat : std::uint8_t { None = 0, Text = 1, Picture = 2 };

// The description of a cover picture handed to AddCoverArt.
struct TOpusVorbisCoverArtInfo {
    std::uint32_t PictureType = 0;
    std::string MIMEType;
    std::string Description;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t ColorDepth = 0;
    std::uint32_t ColorsUsed = 0;
    std::uint32_t PictureDataSize = 0;  // not read: the size of the picture stream counts
};

inline constexpr const char* kPictureFieldName = "METADATA_BLOCK_PICTURE";

class TOpusTag {
public:
    // The file of the last successful load; empty otherwise.
    std::string FileName;
    bool Loaded = false;
    std::int64_t MaxPaddingSize = 2048;
    TOggStreamKind StreamKind = TOggStreamKind::Unknown;

    // What the last load learned of the stream's first pages.
    std::int64_t HeaderStart = 0;   // the file's first page (behind a leading ID3v2 tag)
    std::int64_t FirstPageEnd = 0;  // behind the identification page
    std::int64_t CommentStart = 0;  // the first page of the comment header
    std::int64_t CommentEnd = 0;    // behind the last page read for the comment header
    TOggPageHeader FirstPage;       // header of the identification page
    // Pages of other logical streams (a video stream beside the audio) that
    // lie between CommentStart and CommentEnd: offset and size, in file order.
    using TPageSpan = TOggPageSpan;
    std::vector<TPageSpan> OtherPages;
    std::uint32_t LastHeaderSequence = 0;
    // Vorbis: the bytes behind the comment packet in the pages read (the
    // start, or all, of the setup header), and whether the setup packet goes
    // on in a page behind them.
    std::vector<std::uint8_t> SetupHeader;
    bool SetupOpen = true;
    std::int64_t PagesWritten = 0;  // new header pages of the last save

    // The vendor text of the header (UTF-8 bytes).
    const std::string& Vendor() const { return comments_.Vendor; }
    void SetVendor(std::string vendor) { comments_.Vendor = std::move(vendor); }

    // Fields.
    int FrameCount() const { return static_cast<int>(comments_.Fields.size()); }
    const std::string& FrameName(int index) const { return comments_.Fields.at(static_cast<std::size_t>(index)).Name; }
    const std::string& FrameValue(int index) const {
        return comments_.Fields.at(static_cast<std::size_t>(index)).Value;
    }
    TFrameFormat FrameFormat(int index) const { return formats_.at(static_cast<std::size_t>(index)); }

    // Position of the first field whose name equals name, ASCII letters
    // compared in any case; -1 when there is none.
    int FrameIndex(const std::string& name) const;
    // Appends a field without a value (format None); returns its index.
    int AddFrame(const std::string& name);
    bool DeleteFrame(int index);
    void DeleteAllFrames();
    void AddTextFrame(const std::string& name, const std::string& value);
    // The first field of that name gets value (UTF-8 bytes, an empty one
    // too); without one, a field is added.
    void SetText(const std::string& name, const std::string& value);
    // The value of the first field of that name when it is text; empty otherwise.
    std::string GetText(const std::string& name) const;
    // Adds a METADATA_BLOCK_PICTURE field with the picture read from the
    // start of picture_data. False when the picture cannot be read (the
    // field then stays, without a picture).
    bool AddCoverArt(Platform::TStream& picture_data, const TOpusVorbisCoverArtInfo& info);
    // Fills the field at index, which must be named METADATA_BLOCK_PICTURE
    // exactly, with the Base64 text of the PICTURE block body (MIME type
    // lower-cased). Without a width and a height, the colour depth and the
    // colours used are written as 0 too.
    bool SetPictureFrame(int index, Platform::TStream& picture_data, const TOpusVorbisCoverArtInfo& info);

    // The comment packet of StreamKind: magic, the list, for Vorbis the
    // framing byte, then padding zero bytes.
    std::vector<std::uint8_t> BuildCommentPacket(std::int64_t padding = 0) const;
    // The size of the packet without padding.
    std::int64_t CalculateTagSize() const;

    void Clear();

    // Reads the comment header of the file's first Opus or Vorbis stream, at
    // its start (behind a leading ID3v2 tag), where the pages that begin the
    // streams of a multiplexed file come first (the stream of the first page
    // when none begins as one): OggResultOk, OggResultCannotOpen, or
    // OggResultFailed when there is none or it cannot be read (the fields
    // are then empty).
    int LoadFromFile(const std::string& file_name);
    // The same from the stream's position, which is restored afterwards.
    int LoadFromStream(Platform::TStream& stream);

    // Replaces the comment header of the Ogg Opus or Vorbis file with this
    // object's fields and vendor (the file's own are not kept). Never throws.
    int SaveToFile(const std::string& file_name);

private:
    // Reads the header into the fields (ReadOggCommentHeader); throws when
    // it is not one this library can replace.
    void ReadHeader(Platform::TStream& stream);

    TVorbisComments comments_;
    std::vector<TFrameFormat> formats_;
};

}  // namespace OggTags
