// Fuzz target for the ASF header reader and writer: the bytes as a whole
// file must be read or refused without running past them; a header that is
// read must be written again into a header that reads back with the same
// attributes (their order may differ: it follows where each was written).
// The same bytes as a picture buffer are turned into a flat picture or
// refused, and as a picture value that decodes they encode again as
// themselves, up to the end of the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "Platform/Exceptions.h"
#include "Platform/MemoryStream.h"
#include "WmaTags/AsfAttributes.h"
#include "WmaTags/AsfObjects.h"
#include "WmaTags/AsfSavePlan.h"

using namespace WmaTags;

namespace {

std::vector<TAsfAttribute> Sorted(std::vector<TAsfAttribute> attributes) {
    std::sort(attributes.begin(), attributes.end(), [](const TAsfAttribute& a, const TAsfAttribute& b) {
        return std::tie(a.Stream, a.Language, a.Name, a.Type, a.Value) <
               std::tie(b.Stream, b.Language, b.Name, b.Type, b.Value);
    });
    return attributes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        (void)FlatPictureFromBuffer(bytes);
    } catch (const Platform::EReadError&) {
    }
    // A value that decodes is encoded again as the same bytes up to its data's end.
    if (const auto picture = DecodePictureValue(bytes)) {
        const std::vector<std::uint8_t> again = EncodePictureValue(*picture);
        if (again.size() > bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    }

    TAsfHeader header;
    std::vector<TAsfAttribute> attributes;
    try {
        Platform::TMemoryStream file(bytes);
        const std::vector<std::uint8_t> header_bytes = ReadHeaderObject(file);
        if (header_bytes.size() + 24 > size) std::abort();
        header = ParseHeader(header_bytes);
        attributes = ReadAttributes(header);
    } catch (const Platform::EReadError&) {
        return 0;
    }

    std::vector<std::uint8_t> built;
    try {
        built = BuildHeader(header, BuildMetadataObjects(attributes), 0, size);
    } catch (const Platform::EWriteError&) {
        return 0;  // more records than one object can count
    }
    const TAsfSavePlan plan =
        PlanAsfSave(header.Size, static_cast<std::int64_t>(built.size()), static_cast<std::int64_t>(size));
    if (plan.How == TAsfSavePlan::Route::Refuse) std::abort();
    const TAsfHeader again = ParseHeader(built);  // must not throw
    if (Sorted(ReadAttributes(again)) != Sorted(attributes)) std::abort();
    return 0;
}
