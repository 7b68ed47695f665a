// The cover of an MP4 (or ALAC) file: the first data atom of the covr item
// in moov/udta/meta/ilst, found by the MP4 library's layout scan and atom
// walk. Behind the data atom's header come its type and locale (four bytes
// each), then the image. MP4 covers carry no picture type.
#include <vector>

#include "CoverReaders.h"
#include "Mp4Tags/Mp4Layout.h"

namespace Lumafetch {

namespace {

constexpr std::uint64_t kDataTypeAndLocale = 8;

}  // namespace

void FindMp4Cover(Platform::TStream& file, TCoverChoice& choice) {
    const Mp4Tags::TMP4Layout layout = Mp4Tags::ScanLayout(file);
    if (!layout.IlstFound) return;
    Mp4Tags::ForEachChildAtom(file, layout.Ilst, [&](const Mp4Tags::TAtomSpan& item) {
        if (!Mp4Tags::AtomIDEquals(item.Type, "covr")) return true;
        Mp4Tags::ForEachChildAtom(file, item, [&](const Mp4Tags::TAtomSpan& data) {
            if (!Mp4Tags::AtomIDEquals(data.Type, "data") || data.Size < data.HeaderLength + kDataTypeAndLocale)
                return true;
            // The walk has checked the atom against its parent and the file.
            file.SetPosition(static_cast<std::int64_t>(data.BodyStart() + kDataTypeAndLocale));
            choice.Offer(kUntypedPicture, file.ReadBytes(static_cast<std::size_t>(data.End() - file.Position())));
            return !choice.Found();
        });
        return !choice.Found();
    });
}

}  // namespace Lumafetch
