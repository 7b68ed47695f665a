// Fuzz target for the walks over the chunk-offset tables and the offsets of
// movie fragments, and their move: every table found lies inside moov,
// every run of fragment offsets inside the file, and a moved table or run
// is written with exactly as many bytes as it had.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Mp4Tags/Mp4Fragments.h"
#include "Mp4Tags/Mp4Layout.h"
#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Platform::TMemoryStream file(std::vector<std::uint8_t>(data, data + size));
    try {
        const Mp4Tags::TMP4Layout layout = Mp4Tags::ScanLayout(file);
        const auto tables = Mp4Tags::FindChunkOffsetTables(file, layout.Moov);
        for (const auto& table : tables) {
            if (table.EntriesStart < layout.Moov.BodyStart() ||
                table.EntriesStart + table.EntriesSize() > layout.Moov.End())
                __builtin_trap();
            for (const std::int64_t shift : {std::int64_t{4096}, std::int64_t{-8}}) {
                Platform::TMemoryStream out;
                try {
                    Mp4Tags::WriteShiftedTable(file, out, table, layout.Moov.End(), shift);
                } catch (const Mp4Tags::TMp4Error& e) {
                    if (e.Code != Mp4Tags::Mp4ResultStcoFailed) __builtin_trap();
                    continue;
                }
                if (static_cast<std::uint64_t>(out.Size()) != table.EntriesSize()) __builtin_trap();
            }
        }
    } catch (const Mp4Tags::TMp4Error&) {
    } catch (const Platform::Exception&) {
    }
    try {
        for (const auto& offsets : Mp4Tags::FindFragmentOffsets(file)) {
            if (offsets.Start + offsets.Size() > size || offsets.FieldAt + (offsets.Is64 ? 8u : 4u) > offsets.EntrySize)
                __builtin_trap();
            for (const std::int64_t shift : {std::int64_t{4096}, std::int64_t{-8}}) {
                Platform::TMemoryStream out;
                try {
                    Mp4Tags::WriteShiftedOffsets(file, out, offsets, size / 2, shift);
                } catch (const Mp4Tags::TMp4Error& e) {
                    if (e.Code != Mp4Tags::Mp4ResultFragmented) __builtin_trap();
                    continue;
                }
                if (static_cast<std::uint64_t>(out.Size()) != offsets.Size()) __builtin_trap();
            }
        }
    } catch (const Mp4Tags::TMp4Error& e) {
        if (e.Code != Mp4Tags::Mp4ResultBadStructure && e.Code != Mp4Tags::Mp4ResultFragmented) __builtin_trap();
    } catch (const Platform::Exception&) {
    }
    return 0;
}
