#include "Id3v2Tags/Id3v2Extent.h"

#include <exception>

#include "Platform/Exceptions.h"

namespace Id3v2 {

bool HasID3v2Identifier(Platform::TStream& stream) {
    try {
        std::uint8_t magic[3];
        stream.ReadBuffer(magic, sizeof magic);
        return magic[0] == 'I' && magic[1] == 'D' && magic[2] == '3';
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

std::uint64_t ReadID3v2Extent(Platform::TStream& stream, std::int64_t position) {
    try {
        return ReadId3v2TagSize(stream, position);
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
    }
    try {
        stream.SetPosition(position);
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace Id3v2
