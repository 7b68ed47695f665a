// Fuzz target for the Vorbis comment list codec: a list that parses is built
// again into the same bytes when every declared field was kept, and what is
// built always parses back to the same comments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OggTags/VorbisCommentCodec.h"
#include "Platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OggTags::TVorbisCommentParse parse;
    try {
        parse = OggTags::ParseVorbisComments(data, size);
    } catch (const Platform::EReadError&) {
        return 0;
    }
    if (parse.End > size || parse.Comments.Fields.size() > parse.DeclaredCount) std::abort();

    const std::vector<std::uint8_t> built = OggTags::BuildVorbisComments(parse.Comments);
    if (built.size() != OggTags::VorbisCommentsSize(parse.Comments)) std::abort();
    if (parse.Comments.Fields.size() == parse.DeclaredCount &&
        (built.size() != parse.End || !std::equal(built.begin(), built.end(), data)))
        std::abort();

    const OggTags::TVorbisCommentParse again = OggTags::ParseVorbisComments(built.data(), built.size());
    if (!(again.Comments == parse.Comments) || again.End != built.size()) std::abort();
    return 0;
}
