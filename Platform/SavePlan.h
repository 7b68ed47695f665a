// A save plan: everything a tag library decided about one save, as a value,
// before the file is touched. A library's plan function (a pure function of
// what it read, its new bytes and the padding the route adds) returns one;
// CarryOutSave (SaveRoute.h) carries it out.
//
// A plan names what the file must still show (the snapshot: its size and
// the bytes of some ranges) and then one of two shapes:
//
// - Patches: bytes over old ones at known offsets of the same file, an
//   optional cut, and an optional append at the old end that is written and
//   flushed before any old byte is touched (and cut off again on failure),
//   so that a crash leaves the old file with bytes behind its end.
// - Pieces: a new file put together from ranges of the old one, new bytes,
//   zero bytes and old ranges passed through a transform (moved chunk
//   offsets, renumbered pages), written beside the old file and renamed
//   over it.
//
// A pieces plan may say where its padding can grow (Room): how far the old
// bytes behind the padding move, how many they are, and by how much the
// padding may grow. Where the kernel shares blocks between the old file and
// the new one, the route grows the padding so that those bytes move by whole
// blocks and asks the plan function again with that extra padding.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace Platform {

class TStream;

// Bytes the file showed at Offset when the plan was made.
struct TShownBytes {
    std::int64_t Offset = 0;
    std::vector<std::uint8_t> Bytes;
};

// What a save saw of the file: its size (-1: not compared) and the bytes of
// some ranges (possibly none).
struct TFileSnapshot {
    std::int64_t Size = -1;
    std::vector<TShownBytes> Ranges;

    TFileSnapshot() = default;
    // The size and the bytes of one range (none when bytes is empty).
    TFileSnapshot(std::int64_t size, std::int64_t offset, std::vector<std::uint8_t> bytes) : Size(size) {
        if (!bytes.empty()) Ranges.push_back({offset, std::move(bytes)});
    }
};

// Copies count bytes of the old file from offset onto out's position,
// changed on the way; old_file stands at offset.
using TTransform = std::function<void(TStream& old_file, std::int64_t offset, std::int64_t count, TStream& out)>;

// One piece of a new file.
struct TPiece {
    enum class Kind { Old, New, Zeros, Transformed };
    static constexpr std::int64_t kToEnd = -1;

    // Count bytes of the old file from offset (kToEnd: up to its end).
    static TPiece Old(std::int64_t offset, std::int64_t count = kToEnd) { return {Kind::Old, offset, count, {}, {}}; }
    // New bytes; they must stay alive until the route returns (a plan can own them: TSavePlan::Own).
    static TPiece New(std::span<const std::uint8_t> bytes) { return {Kind::New, 0, 0, bytes, {}}; }
    static TPiece Zeros(std::int64_t count) { return {Kind::Zeros, 0, count, {}, {}}; }
    // Old bytes through a transform that keeps their count.
    static TPiece Transformed(std::int64_t offset, std::int64_t count, TTransform transform) {
        return {Kind::Transformed, offset, count, {}, std::move(transform)};
    }

    Kind What = Kind::Old;
    std::int64_t Offset = 0;
    std::int64_t Count = 0;
    std::span<const std::uint8_t> Bytes;
    TTransform Transform;
};

// Bytes, then Zeros zero bytes, written at Offset of the file itself.
struct TPatch {
    std::int64_t Offset = 0;
    std::span<const std::uint8_t> Bytes;
    std::int64_t Zeros = 0;
};

// Where a pieces plan lets its padding grow.
struct TPaddingRoom {
    std::int64_t Shift = 0;        // how far the old bytes behind the padding move (0: nothing grows)
    std::int64_t MovedBytes = -1;  // how many old bytes move; -1: not counted
    std::int64_t MaxExtra = 0;     // the most the padding may grow by
};

struct TSavePlan {
    enum class Shape { Patches, Pieces };

    Shape How = Shape::Patches;
    TFileSnapshot Expected;

    // Patches:
    std::vector<TPatch> Patches;
    std::int64_t CutAt = -1;       // the file's new end; -1: not cut
    std::optional<TPatch> Append;  // at the old end, written and flushed before the patches

    // Pieces:
    std::vector<TPiece> Pieces;
    TPaddingRoom Room;

    // Keeps bytes alive as long as the plan and returns a view of them; the
    // view stays valid when the plan moves.
    std::span<const std::uint8_t> Own(std::vector<std::uint8_t> bytes) {
        owned_.push_back(std::move(bytes));
        return owned_.back();
    }

    TSavePlan() = default;
    TSavePlan(TSavePlan&&) = default;
    TSavePlan& operator=(TSavePlan&&) = default;
    TSavePlan(const TSavePlan&) = delete;
    TSavePlan& operator=(const TSavePlan&) = delete;

private:
    std::vector<std::vector<std::uint8_t>> owned_;
};

// A library's plan for one save, given the bytes of padding the route adds
// (0, or what a pieces plan's Room allows).
using TPlanFunction = std::function<TSavePlan(std::int64_t extra_padding)>;

inline constexpr std::int64_t kNoPaddingLimit = std::numeric_limits<std::int64_t>::max();

}  // namespace Platform
