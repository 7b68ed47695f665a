/*
 * Collects the raw bytes of a few named freeform items from an existing ilst, leaving out those
 * the tag holds itself so that none is doubled. KeptItems walks the list and joins what KeptItem
 * accepts, headers included, in file order.
 */
#include "Mp4Tags/Mp4KeptItems.h"

#include <algorithm>
#include <string_view>

namespace Mp4Tags {

namespace {

constexpr std::string_view kMean = "com.apple.iTunes";
constexpr std::string_view kKeptNames[] = {"iTunSMPB", "iTunNORM", "Encoding Params"};
// iTunes writes these as a few hundred bytes at most; a larger item is not one of them.
constexpr std::uint64_t kLargestKeptItem = 64 * 1024;

// The text of a mean or name payload behind its version and flags.
std::string_view TextOf(const std::vector<std::uint8_t>& payload) {
    if (payload.size() < 4) return {};
    return {reinterpret_cast<const char*>(payload.data()) + 4, payload.size() - 4};
}

std::string_view Text(const std::vector<std::uint8_t>& item, const TAtomSpan& child, std::uint64_t item_start) {
    // Turns a file position into an index into the item's bytes: for an item at 1000 whose child
    // body starts at 1016, the text begins at 20. The returned view points into item and must not
    // outlive it.
    const std::uint64_t at = child.BodyStart() - item_start + 4;
    if (child.Size < child.HeaderLength + 4) return {};
    return {reinterpret_cast<const char*>(item.data()) + at, static_cast<std::size_t>(child.End() - item_start - at)};
}

bool TagHasFreeform(const TMP4Tag& tag, std::string_view mean, std::string_view name) {
    return std::any_of(tag.Atoms.begin(), tag.Atoms.end(), [&](const auto& atom) {
        return AtomIDEquals(atom->ID, "----") && TextOf(atom->MeanAtom.Stream.Bytes()) == mean &&
               TextOf(atom->NameAtom.Stream.Bytes()) == name;
    });
}

// The item's bytes when it is one to keep, else empty.
std::vector<std::uint8_t> KeptItem(Platform::TStream& file, const TAtomSpan& item, const TMP4Tag& tag) {
    // The size limit is tested before the allocation, so a huge size field costs no memory.
    if (!AtomIDEquals(item.Type, "----") || item.Size > kLargestKeptItem) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(item.Size));
    file.SetPosition(static_cast<std::int64_t>(item.Start));
    file.ReadBuffer(bytes.data(), bytes.size());
    std::string_view mean, name;
    try {
        ForEachChildAtom(file, item, [&](const TAtomSpan& child) {
            // The first non-empty text wins; later children of the same type are ignored.
            if (AtomIDEquals(child.Type, "mean") && mean.empty()) mean = Text(bytes, child, item.Start);
            if (AtomIDEquals(child.Type, "name") && name.empty()) name = Text(bytes, child, item.Start);
            return true;
        });
    } catch (const TMp4Error&) {
        // A broken child drops this item alone, and the walk over the rest of the list goes on.
        return {};
    }
    const bool kept =
        mean == kMean && std::find(std::begin(kKeptNames), std::end(kKeptNames), name) != std::end(kKeptNames);
    if (!kept || TagHasFreeform(tag, mean, name)) return {};
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> KeptItems(Platform::TStream& file, const TAtomSpan& ilst, const TMP4Tag& tag) {
    std::vector<std::uint8_t> kept;
    // When the list itself is broken, the items gathered up to that point are still returned.
    try {
        ForEachChildAtom(file, ilst, [&](const TAtomSpan& item) {
            const std::vector<std::uint8_t> bytes = KeptItem(file, item, tag);
            kept.insert(kept.end(), bytes.begin(), bytes.end());
            return true;
        });
    } catch (const TMp4Error&) {
    }
    return kept;
}

}  // namespace Mp4Tags
