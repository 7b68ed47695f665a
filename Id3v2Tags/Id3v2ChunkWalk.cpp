/*
 * Turns the header and chunk headers of a RIFF, RF64 or FORM stream into the numbers a save is
 * planned from. ReadChunkLayout settles the container kind and its size first, because the walker
 * holds a reference to the same layout and takes Container and FileSize from it. Two walks from
 * the first chunk follow: one through the file that stops at an ID3 chunk and records it, and one
 * bounded by the container size whose end point becomes InsertAt.
 */
#include "Id3v2Tags/Id3v2ChunkWalk.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "Id3v2Tags/Id3v2Extent.h"
#include "Platform/Endian.h"
#include "Platform/ReadUpTo.h"
#include "Platform/WalkCursor.h"

namespace Id3v2 {

namespace {

constexpr std::int64_t kFirstChunk = 12;
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;
// RIFF size, data size, sample count (64 bits each) and the table length.
constexpr std::uint32_t kDs64Fields = 28;
constexpr const char* kId3Lower = "id3 ";
constexpr const char* kId3Upper = "ID3 ";

// Exactly four bytes are compared, case included, so neither side needs a terminator and the
// trailing space of an id counts.
bool Is(const std::uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

struct TChunkHead {
    std::int64_t At = 0;
    std::uint8_t Id[4] = {};
    std::uint32_t SizeField = 0;
    // The size of the data: the size field, or for an RF64 "data" chunk whose
    // field holds 0xFFFFFFFF the data size of the ds64 chunk.
    std::uint64_t DataSize = 0;
    bool SizeKnown = true;
};

// Each Walk starts again at the first chunk, and ReadHead seeks before it reads, so a visitor may
// move the stream.
class TChunkWalker {
public:
    TChunkWalker(Platform::TStream& stream, const TChunkLayout& layout, bool have_ds64, std::uint64_t ds64_data_size)
        : stream_(stream), layout_(layout), have_ds64_(have_ds64), ds64_data_size_(ds64_data_size) {}

    // Walks the chunks from the first one while a chunk's header starts more
    // than 8 bytes before stop_before. visit answers true to end the walk at
    // the chunk it is shown. Returns where the walk ended: at that chunk, at a
    // chunk that runs past the end of the file or whose size is unknown, or
    // behind the last chunk walked. A pad byte missing at the very end of the
    // file is forgiven.
    std::int64_t Walk(std::uint64_t stop_before, const std::function<bool(const TChunkHead&)>& visit) {
        Platform::TWalkCursor cursor(kFirstChunk, static_cast<std::int64_t>(layout_.FileSize));
        while (static_cast<std::uint64_t>(cursor.Position()) + 8 < stop_before) {
            TChunkHead head;
            // The visitor sees a chunk before its size is judged, so an ID3 chunk cut short by the
            // end of the file is still found. A break leaves the cursor at this chunk.
            if (!ReadHead(cursor.Position(), head) || visit(head) || !head.SizeKnown) break;
            const std::uint64_t room = static_cast<std::uint64_t>(cursor.Left()) - 8;
            if (head.DataSize > room) break;
            // The pad byte counts only if the file has room for it. A chunk at 12 with 13 data
            // bytes ends at 34 in a longer file, but at 33 in a file of 33 bytes; that odd
            // InsertAt makes PlanNewChunk put a pad byte first.
            const std::uint64_t pad = head.DataSize < room ? head.DataSize & 1 : 0;
            if (!cursor.Advance(static_cast<std::int64_t>(8 + head.DataSize + pad))) break;
        }
        return cursor.Position();
    }

private:
    bool ReadHead(std::int64_t at, TChunkHead& head) {
        std::uint8_t bytes[8];
        stream_.SetPosition(at);
        if (Platform::ReadUpTo(stream_, bytes, sizeof bytes) != sizeof bytes) return false;
        head.At = at;
        std::memcpy(head.Id, bytes, 4);
        head.SizeField =
            SizesAreBigEndian(layout_.Container) ? Platform::GetBE32(bytes + 4) : Platform::GetLE32(bytes + 4);
        head.DataSize = head.SizeField;
        if (layout_.Container == TChunkContainer::Rf64 && Is(head.Id, "data") && head.SizeField == kSizeInDs64) {
            // Without a whole ds64 chunk the real length is unknown, and Walk ends here rather
            // than step by a made-up size.
            head.SizeKnown = have_ds64_;
            head.DataSize = ds64_data_size_;
        }
        return true;
    }

    Platform::TStream& stream_;
    const TChunkLayout& layout_;
    bool have_ds64_;
    std::uint64_t ds64_data_size_;
};

void RecordId3Chunk(Platform::TStream& stream, const TChunkHead& head, TChunkLayout& layout) {
    const std::int64_t data = head.At + 8;
    const std::uint64_t room = layout.FileSize - static_cast<std::uint64_t>(data);
    layout.HasId3Chunk = true;
    layout.Id3ChunkAt = head.At;
    layout.Id3ChunkUpperCase = Is(head.Id, kId3Upper);
    layout.Id3ChunkSize = head.SizeField;
    const std::uint64_t kept = std::min<std::uint64_t>(head.SizeField + (head.SizeField & 1), room);
    layout.Id3ChunkEnd = data + static_cast<std::int64_t>(kept);
    layout.Id3TagExtent = ReadID3v2Extent(stream, data);
}

}  // namespace

bool ChunkContainerOf(const std::uint8_t (&magic)[4], TChunkContainer& container) {
    if (Is(magic, "RIFF")) {
        container = TChunkContainer::Wave;
    } else if (Is(magic, "RF64")) {
        container = TChunkContainer::Rf64;
    } else if (Is(magic, "FORM")) {
        container = TChunkContainer::Aiff;
    } else {
        return false;
    }
    return true;
}

const char* Id3ChunkId(TChunkContainer container) { return container == TChunkContainer::Aiff ? kId3Upper : kId3Lower; }

const char* Id3ChunkIdToWrite(const TChunkLayout& layout) {
    if (!layout.HasId3Chunk) return Id3ChunkId(layout.Container);
    return layout.Id3ChunkUpperCase ? kId3Upper : kId3Lower;
}

bool SizesAreBigEndian(TChunkContainer container) { return container == TChunkContainer::Aiff; }

TChunkLayout ReadChunkLayout(Platform::TStream& stream) {
    TChunkLayout layout;
    layout.FileSize = static_cast<std::uint64_t>(stream.Size());
    std::uint8_t head[12];
    stream.SetPosition(0);
    if (Platform::ReadUpTo(stream, head, sizeof head) != sizeof head) return layout;
    std::uint8_t magic[4];
    std::memcpy(magic, head, 4);
    if (!ChunkContainerOf(magic, layout.Container)) return layout;
    const bool aiff = layout.Container == TChunkContainer::Aiff;
    const std::uint32_t size_field = aiff ? Platform::GetBE32(head + 4) : Platform::GetLE32(head + 4);
    layout.ContainerSize = size_field;
    layout.FormMatches = aiff ? Is(head + 8, "AIFF") || Is(head + 8, "AIFC") : Is(head + 8, "WAVE");

    bool have_ds64 = false;
    std::uint64_t ds64_data_size = 0;
    if (layout.Container == TChunkContainer::Rf64) {
        std::uint8_t ds64[8 + kDs64Fields];
        // The stream still stands at offset 12 after the header, so a ds64 chunk is taken only if
        // it comes first.
        if (Platform::ReadUpTo(stream, ds64, sizeof ds64) == sizeof ds64 && Is(ds64, "ds64")) {
            const std::uint32_t size = Platform::GetLE32(ds64 + 4);
            // The 36 bytes just read mean a file of at least 48, so the subtraction cannot wrap.
            have_ds64 = size >= kDs64Fields && size <= layout.FileSize - kFirstChunk - 8;
        }
        // Needed even when offset 4 holds a real size, since the data chunk may hold 0xFFFFFFFF on
        // its own.
        if (have_ds64) ds64_data_size = Platform::GetLE64(ds64 + 16);
        if (size_field == kSizeInDs64) {
            layout.Ds64Missing = !have_ds64;
            if (have_ds64) {
                layout.ContainerSize = Platform::GetLE64(ds64 + 8);
                layout.SizeFieldAt = 20;
                layout.SizeIs64 = true;
            }
        }
    }
    // The ds64 results are set before this return because PlanChunkSave uses them to choose
    // between ResultBadRf64 and ResultOtherFailure.
    if (!layout.FormMatches) return layout;

    TChunkWalker walker(stream, layout, have_ds64, ds64_data_size);
    walker.Walk(layout.FileSize, [&](const TChunkHead& chunk) {
        if (!Is(chunk.Id, kId3Lower) && !Is(chunk.Id, kId3Upper)) return false;
        RecordId3Chunk(stream, chunk, layout);
        return true;
    });
    // With chunks of 16 bytes at 12 and 100 bytes at 36, a container size of 136 and a file of 144
    // bytes, the walk goes 12, 36, 144 and a new chunk would go at 144.
    layout.InsertAt =
        walker.Walk(std::min(layout.ContainerSize, layout.FileSize), [](const TChunkHead&) { return false; });
    return layout;
}

}  // namespace Id3v2
