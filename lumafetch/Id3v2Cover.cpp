// The cover of an ID3v2 tag, at the start of an MPEG file or in the ID3
// chunk of a WAV, RF64 or AIFF file, as the ID3v2 library reads its
// pictures (Id3v2FrameReading.h).
#include <algorithm>
#include <vector>

#include "CoverReaders.h"
#include "Id3v2Tags/Id3v2ChunkWalk.h"
#include "Id3v2Tags/Id3v2FrameReading.h"

namespace Lumafetch {

void FindId3v2Cover(Platform::TStream& file, std::int64_t at, std::int64_t limit, TCoverChoice& choice) {
    Id3v2::ForEachId3v2Picture(file, at, limit, [&](const Id3v2::TId3v2Picture& picture) {
        choice.Offer(picture.PictureType, std::vector<std::uint8_t>(picture.Image.begin(), picture.Image.end()));
        return !choice.Settled();
    });
}

void FindId3ChunkCover(Platform::TStream& file, TCoverChoice& choice) {
    const Id3v2::TChunkLayout layout = Id3v2::ReadChunkLayout(file);
    if (!layout.FormMatches || !layout.HasId3Chunk) return;
    const std::int64_t data = layout.Id3ChunkAt + 8;
    const std::int64_t end = std::min<std::int64_t>(data + static_cast<std::int64_t>(layout.Id3ChunkSize),
                                                    static_cast<std::int64_t>(layout.FileSize));
    FindId3v2Cover(file, data, end, choice);
}

}  // namespace Lumafetch
