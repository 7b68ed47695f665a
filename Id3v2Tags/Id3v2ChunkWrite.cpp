#include "Id3v2Tags/Id3v2ChunkWrite.h"

#include <algorithm>
#include <stdexcept>

#include "Platform/Endian.h"

namespace Id3v2 {

namespace {

// Writes the bytes [from, to) of the plan's chunk (offsets inside it: pad
// byte, id and size, the tag, zero bytes up to the chunk size) at out's
// position.
void WriteChunkRange(Platform::TStream& out, const TChunkLayout& layout, const TChunkSavePlan& plan,
                     std::span<const std::uint8_t> tag, std::uint64_t from, std::uint64_t to) {
    if (tag.size() > plan.ChunkSize) throw std::logic_error("the tag is larger than its chunk");
    std::vector<std::uint8_t> head;
    if (plan.PadByteFirst) head.push_back(0);
    const char* id = Id3ChunkIdToWrite(layout);
    head.insert(head.end(), id, id + 4);
    if (SizesAreBigEndian(layout.Container)) {
        Platform::PutBE32(head, plan.ChunkSize);
    } else {
        Platform::PutLE32(head, plan.ChunkSize);
    }
    static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
    std::uint64_t at = 0;
    // One piece of the chunk: bytes, or count zero bytes when bytes is null.
    const auto put = [&](const std::uint8_t* bytes, std::uint64_t count) {
        const std::uint64_t begin = std::max(from, at);
        const std::uint64_t end = std::min(to, at + count);
        for (std::uint64_t i = begin; i < end;) {
            const std::uint64_t n = bytes ? end - i : std::min<std::uint64_t>(end - i, zeros.size());
            out.WriteBuffer(bytes ? bytes + (i - at) : zeros.data(), static_cast<std::size_t>(n));
            i += n;
        }
        at += count;
    };
    put(head.data(), head.size());
    put(tag.data(), tag.size());
    put(nullptr, plan.ChunkSize - tag.size());
}

}  // namespace

std::vector<std::uint8_t> ContainerSizeField(const TChunkLayout& layout, const TChunkSavePlan& plan) {
    std::vector<std::uint8_t> field;
    if (layout.SizeIs64) {
        Platform::PutLE64(field, plan.ContainerSize);
    } else if (SizesAreBigEndian(layout.Container)) {
        Platform::PutBE32(field, static_cast<std::uint32_t>(plan.ContainerSize));
    } else {
        Platform::PutLE32(field, static_cast<std::uint32_t>(plan.ContainerSize));
    }
    return field;
}

void AppendPlannedChunk(Platform::TStream& file, const TChunkLayout& layout, const TChunkSavePlan& plan,
                        std::span<const std::uint8_t> tag, const std::function<void()>& settle) {
    const auto over_old = static_cast<std::uint64_t>(plan.ReplaceTo - plan.ReplaceFrom);
    // Until the new end is on the disk the old chunk and sizes stand: a crash
    // leaves the file as it was, with bytes behind its end, and a failure
    // cuts those off again.
    try {
        file.SetPosition(plan.ReplaceTo);
        WriteChunkRange(file, layout, plan, tag, over_old, plan.ChunkBytes());
        settle();
    } catch (...) {
        try {
            file.SetSize(plan.ReplaceTo);
        } catch (...) {
        }
        throw;
    }
    file.SetPosition(plan.ReplaceFrom);
    WriteChunkRange(file, layout, plan, tag, 0, over_old);
    file.SetPosition(layout.SizeFieldAt);
    file.WriteBytes(ContainerSizeField(layout, plan));
}

void WriteRewrittenFile(Platform::TStream& old, Platform::TStream& out, const TChunkLayout& layout,
                        const TChunkSavePlan& plan, std::span<const std::uint8_t> tag) {
    const std::vector<std::uint8_t> field = ContainerSizeField(layout, plan);
    const std::int64_t after_field = layout.SizeFieldAt + static_cast<std::int64_t>(field.size());
    old.SetPosition(0);
    out.CopyFrom(old, layout.SizeFieldAt);
    out.WriteBytes(field);
    old.SetPosition(after_field);
    out.CopyFrom(old, plan.ReplaceFrom - after_field);
    WriteChunkRange(out, layout, plan, tag, 0, plan.ChunkBytes());
    old.SetPosition(plan.ReplaceTo);
    out.CopyFrom(old, old.Size() - plan.ReplaceTo);
}

}  // namespace Id3v2
