// Reading the comment header of the first Opus or Vorbis stream of an Ogg
// file: its fields and vendor, and what the reading learns of the stream's
// first pages (which a save needs). TOpusTag loads through it; a caller
// that only looks at what a file holds reads it alone.
#pragma once

#include <cstdint>
#include <vector>

#include "OggTags/OggPage.h"
#include "Platform/Stream.h"
#include "OggTags/VorbisCommentCodec.h"

namespace OggTags {

enum class TOggStreamKind : std::uint8_t { Unknown = 0, Vorbis = 1, Opus = 2 };

// A page in the file: offset and size.
struct TOggPageSpan {
    std::int64_t Offset = 0;
    std::int64_t Size = 0;
};

struct TOggCommentHeader {
    TOggStreamKind StreamKind = TOggStreamKind::Unknown;
    // The fields (names upper-cased, ASCII letters only) and the vendor.
    TVorbisComments Comments;

    std::int64_t HeaderStart = 0;   // the file's first page (behind a leading ID3v2 tag)
    std::int64_t FirstPageEnd = 0;  // behind the identification page
    std::int64_t CommentStart = 0;  // the first page of the comment header
    std::int64_t CommentEnd = 0;    // behind the last page read for the comment header
    TOggPageHeader FirstPage;       // header of the identification page
    // Pages of other logical streams (a video stream beside the audio) that
    // lie between CommentStart and CommentEnd, in file order.
    std::vector<TOggPageSpan> OtherPages;
    std::uint32_t LastHeaderSequence = 0;
    // Vorbis: the bytes behind the comment packet in the pages read (the
    // start, or all, of the setup header), and whether the setup packet goes
    // on in a page behind them.
    std::vector<std::uint8_t> SetupHeader;
    bool SetupOpen = true;
};

// Reads the comment header from the stream's position (behind a leading
// ID3v2 tag), where the pages that begin the streams of a multiplexed file
// come first (the stream of the first page when none begins as one), into
// header, whose fields are then partly filled when it throws. Throws a
// std::exception when the stream holds no header this library can replace,
// and what the stream throws on a failing read. The stream's position is
// left anywhere. (Defined in OpusTag.cpp, beside the load that uses it.)
void ReadOggCommentHeader(Platform::TStream& stream, TOggCommentHeader& header);

}  // namespace OggTags
