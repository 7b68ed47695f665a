// Serialising a tag, and putting it at the start of a file: over the old tag
// when it fits there, otherwise through a rewritten copy of the file that
// replaces the original in one atomic step.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/Endian.h"
#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "Platform/FileSystem.h"
#include "Platform/RegularFile.h"
#include "Platform/ReplacementFile.h"

namespace Id3v2 {

namespace {

void PutSyncsafe(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const auto bytes = EncodeSyncsafe(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The two flag bytes of a frame for the tag's version.
std::uint16_t FrameFlags(const TID3v2Frame& f, std::uint8_t version) {
    std::uint8_t status = 0;
    std::uint8_t format = 0;
    if (version == 3) {
        if (f.TagAlterPreservation) status |= 0x80;
        if (f.FileAlterPreservation) status |= 0x40;
        if (f.ReadOnly) status |= 0x20;
        if (f.Compressed) format |= 0x80;
        if (f.Encrypted) format |= 0x40;
        if (f.GroupingIdentity) format |= 0x20;
    } else {
        if (f.TagAlterPreservation) status |= 0x40;
        if (f.FileAlterPreservation) status |= 0x20;
        if (f.ReadOnly) status |= 0x10;
        if (f.GroupingIdentity) format |= 0x40;
        if (f.Compressed) format |= 0x08;
        if (f.Encrypted) format |= 0x04;
        if (f.Unsynchronised) format |= 0x02;
        if (f.DataLengthIndicator) format |= 0x01;
    }
    return static_cast<std::uint16_t>(status << 8 | format);
}

// Frame header and the extra bytes that follow it. The data length is
// written as each version defines it: plain big-endian in ID3v2.3, syncsafe
// in ID3v2.4.
std::vector<std::uint8_t> FrameHeader(const TID3v2Frame& f, std::uint8_t version, std::uint32_t frame_size) {
    std::vector<std::uint8_t> out(f.ID, f.ID + 4);
    if (version == 3) {
        Platform::PutBE32(out, frame_size);
    } else {
        PutSyncsafe(out, frame_size);
    }
    Platform::PutBE16(out, f.Flags);
    if (version == 3) {
        if (f.Compressed || f.DataLengthIndicator) Platform::PutBE32(out, f.DataLength);
        if (f.Encrypted) out.push_back(f.EncryptionMethod);
        if (f.GroupingIdentity) out.push_back(f.GroupIdentifier);
    } else {
        if (f.GroupingIdentity) out.push_back(f.GroupIdentifier);
        if (f.Encrypted) out.push_back(f.EncryptionMethod);
        if (f.DataLengthIndicator) PutSyncsafe(out, f.DataLength);
    }
    return out;
}

// The file a path leads to: through a link, the file it points to.
std::string ResolvedPath(const std::string& path) {
    std::error_code no_file;
    std::string resolved = std::filesystem::canonical(path, no_file).string();
    return no_file ? path : resolved;
}

}  // namespace

int TID3v2Tag::SaveToStream(Platform::TStream& stream, std::uint32_t padding) {
    try {
        if (MajorVersion == 2) MajorVersion = 3;
        if (MajorVersion != 3 && MajorVersion != 4) return ResultBadVersion;
        // A size the 28-bit fields cannot hold is refused before anything is
        // written, rather than cut to its low 28 bits.
        const std::uint64_t tag_size = CalculateTagSize(padding);
        if (tag_size - 10 > kLargestSyncsafe) return ResultOtherFailure;

        PaddingToWrite = padding;
        HeaderFlags = Experimental ? 0x20 : 0;
        std::vector<std::uint8_t> header{'I', 'D', '3', MajorVersion, MinorVersion, HeaderFlags};
        PutSyncsafe(header, static_cast<std::uint32_t>(tag_size - 10));
        try {
            stream.WriteBytes(header);
            for (int i = 0; i < FrameCount(); ++i) {
                TID3v2Frame& f = Frame(i);
                if (!f.IsWritten()) continue;
                f.Flags = FrameFlags(f, MajorVersion);
                stream.WriteBytes(FrameHeader(f, MajorVersion, static_cast<std::uint32_t>(CalculateFrameSize(i))));
                stream.WriteBytes(f.Stream.Bytes());
            }
            const std::vector<std::uint8_t> zeros(std::min<std::uint32_t>(padding, 64 * 1024), 0);
            for (std::uint32_t left = padding; left > 0;) {
                const auto chunk = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(zeros.size()));
                stream.WriteBuffer(zeros.data(), chunk);
                left -= chunk;
            }
        } catch (const Platform::Exception&) {
            return ResultWriteFailed;
        }
        return ResultOk;
    } catch (const std::exception&) {
        return ResultOtherFailure;
    }
}

int TID3v2Tag::SaveToFile(const std::string& file_name) {
    bool created = false;
    int result = ResultOtherFailure;
    try {
        result = [&]() -> int {
            if (FrameCount() == 0) return ResultNoFrames;
            if (MajorVersion == 2) MajorVersion = 3;
            if (CalculateTotalFramesSize() == 0) return ResultNoContent;
            if (MajorVersion != 3 && MajorVersion != 4) return ResultBadVersion;
            const std::uint64_t new_size = CalculateTagSize(0);
            if (new_size - 10 > kLargestSyncsafe) return ResultOtherFailure;

            std::unique_ptr<Platform::TFileStream> file;
            bool may_replace = true;
            if (!Platform::FileExists(file_name) && !Platform::DirectoryExists(file_name)) {
                file = std::make_unique<Platform::TFileStream>(file_name, Platform::FileOpenMode::Create);
                created = true;
            } else {
                // Folders, pipes and devices are not files a tag can go into.
                if (!Platform::IsRegularFile(file_name)) return ResultCannotOpen;
                // Whether anyone else holds the file decides whether it may be
                // replaced by a rewritten copy.
                try {
                    Platform::TFileStream probe(file_name, Platform::FileOpenMode::Exclusive);
                } catch (const Platform::Exception&) {
                    may_replace = false;
                }
                try {
                    file = std::make_unique<Platform::TFileStream>(file_name, Platform::FileOpenMode::ReadWrite);
                } catch (const Platform::Exception&) {
                    return ResultCannotOpen;
                }
            }

            std::int64_t file_size = 0;
            std::uint64_t old_extent = 0;
            try {
                file_size = file->Size();
                std::uint8_t magic[4] = {};
                file->SetPosition(0);
                const bool whole = file->Read(magic, 4) == 4;
                // WAV, RF64 and AIFF files keep their tag in a chunk; a tag at
                // offset 0 would break them, so they are left alone here.
                if (whole && (std::equal(magic, magic + 4, "RIFF") || std::equal(magic, magic + 4, "FORM") ||
                              std::equal(magic, magic + 4, "RF64")))
                    return ResultOtherFailure;
                old_extent = ReadID3v2Extent(*file, 0);
            } catch (const Platform::Exception&) {
                return ResultBadStructure;
            }
            // A header that claims more bytes than the file has would make the
            // whole file count as tag, and a rewrite would drop the audio.
            if (old_extent > static_cast<std::uint64_t>(file_size)) return ResultBadStructure;

            if (old_extent > 0 && new_size <= old_extent) {
                try {
                    file->SetPosition(0);
                } catch (const Platform::Exception&) {
                    return ResultWriteFailed;
                }
                const int written = SaveToStream(*file, static_cast<std::uint32_t>(old_extent - new_size));
                if (written != ResultOk) return written;
                try {
                    file->Flush();
                } catch (const Platform::Exception&) {
                    return ResultWriteFailed;
                }
                return ResultOk;
            }

            const std::uint32_t padding = DefaultPadding;
            if (new_size - 10 + padding > kLargestSyncsafe) return ResultOtherFailure;
            if (!may_replace) return ResultInUse;
            // Through a link, the file it points to is the one replaced (the
            // link stays a link); the temporary file lies beside that file.
            const std::string target = ResolvedPath(file_name);
            std::unique_ptr<Platform::TReplacementFile> replacement;
            try {
                replacement = std::make_unique<Platform::TReplacementFile>(target, target + ".tmp");
            } catch (const Platform::Exception&) {
                return ResultWriteFailed;
            }
            const int written = SaveToStream(replacement->Stream(), padding);
            if (written != ResultOk) return written;  // the temporary file goes with `replacement`
            try {
                file->SetPosition(static_cast<std::int64_t>(old_extent));
                replacement->Stream().CopyFrom(*file, file_size - static_cast<std::int64_t>(old_extent));
                replacement->Commit();
            } catch (const Platform::Exception&) {
                return ResultWriteFailed;
            }
            return ResultOk;
        }();
    } catch (const std::exception&) {
        result = ResultOtherFailure;
    }
    // A file this save created is removed again when the save failed; when
    // the name was a link to a missing file, that is the file behind the
    // link, and the link stays.
    if (created && result != ResultOk) Platform::DeleteFile(ResolvedPath(file_name));
    return result;
}

}  // namespace Id3v2
