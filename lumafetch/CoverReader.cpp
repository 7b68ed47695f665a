// Which reader a file gets, by its first bytes:
//
//   ASF header object             WMA attributes
//   "RIFF", "RF64", "FORM"        the ID3 chunk
//   an atom type at offset 4      MP4 covr
//   "fLaC" or Ogg FLAC            FLAC PICTURE blocks  } behind a leading
//   "OggS" otherwise              Opus/Vorbis pictures } ID3v2 tag, if any
//   anything else (MPEG audio)    the ID3v2 tag at the start
//
// and when that finds no picture, the APEv2 tag at the end of the file,
// which any of them may carry.
#include "CoverReader.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "CoverReaders.h"
#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Id3v2Tags/Id3v2Size.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/ReadUpTo.h"
#include "WmaTags/AsfObjects.h"

namespace Lumafetch {

namespace {

using TReader = void (*)(Platform::TStream&, TCoverChoice&);

constexpr const char* kMp4AtomTypes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide"};
// Enough for an Ogg page header with one lacing value and the packet's start.
constexpr std::size_t kSignatureSize = 40;
constexpr std::size_t kFirstOggPacket = 28;

struct TSignature {
    std::uint8_t Start[kSignatureSize] = {};        // the file's first bytes
    std::uint8_t BehindId3v2[kSignatureSize] = {};  // the first bytes behind a leading ID3v2 tag
    std::int64_t Id3v2Size = 0;                     // 0: no leading tag
};

TSignature ReadSignature(Platform::TStream& file) {
    TSignature signature;
    file.SetPosition(0);
    Platform::ReadUpTo(file, signature.Start, kSignatureSize);
    const std::uint64_t id3 = Id3v2::ReadId3v2TagSize(file, 0);
    if (id3 > 0 && id3 <= static_cast<std::uint64_t>(file.Size())) {
        signature.Id3v2Size = static_cast<std::int64_t>(id3);
        file.SetPosition(signature.Id3v2Size);
        Platform::ReadUpTo(file, signature.BehindId3v2, kSignatureSize);
    } else {
        std::copy(std::begin(signature.Start), std::end(signature.Start), signature.BehindId3v2);
    }
    return signature;
}

bool StartsWith(const std::uint8_t* bytes, const char* text) {
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

bool IsChunkContainer(const TSignature& signature) {
    std::uint8_t magic[4];
    std::copy_n(signature.Start, sizeof magic, magic);
    Id3v2::TChunkContainer container{};
    return Id3v2::ChunkContainerOf(magic, container);
}

// The reader of the container the first bytes name; nullptr for none (MPEG
// audio and anything else).
TReader ContainerReader(const TSignature& signature) {
    if (std::equal(WmaTags::AsfId::Header.begin(), WmaTags::AsfId::Header.end(), signature.Start)) return FindWmaCover;
    if (IsChunkContainer(signature)) return FindId3ChunkCover;
    for (const char* type : kMp4AtomTypes)
        if (StartsWith(signature.Start + 4, type)) return FindMp4Cover;
    const std::uint8_t* behind = signature.BehindId3v2;
    if (StartsWith(behind, "fLaC")) return FindFlacCover;
    // An Ogg FLAC stream's first packet, behind the page header with its one
    // lacing value, begins 0x7F "FLAC".
    if (StartsWith(behind, "OggS"))
        return StartsWith(behind + kFirstOggPacket,
                          "\x7F"
                          "FLAC")
                   ? FindFlacCover
                   : FindOggCover;
    return nullptr;
}

// A reader that throws on a file it cannot read gives no picture; what it
// took whole before it stopped stays.
void Try(TReader reader, Platform::TStream& file, TCoverChoice& choice) {
    try {
        reader(file, choice);
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
    }
}

void FindLeadingId3v2Cover(Platform::TStream& file, TCoverChoice& choice) {
    FindId3v2Cover(file, 0, file.Size(), choice);
}

}  // namespace

std::vector<std::uint8_t> ReadOwnCover(Platform::TStream& file) {
    TCoverChoice choice;
    try {
        const TSignature signature = ReadSignature(file);
        const TReader container = ContainerReader(signature);
        if (container) Try(container, file, choice);
        if (!choice.Found() && signature.Id3v2Size > 0) Try(FindLeadingId3v2Cover, file, choice);
        if (!choice.Found()) Try(FindApeCover, file, choice);
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
    }
    return choice.TakeImage();
}

std::vector<std::uint8_t> ReadOwnCoverFile(const std::string& path) {
    try {
        Platform::TFileStream file(path, Platform::FileOpenMode::ReadBeside);
        return ReadOwnCover(file);
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const Platform::EFileInUse&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace Lumafetch
