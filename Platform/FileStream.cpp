/*
 * Copies file to file through CopyBetweenFiles; for another kind of source, reports false with
 * nothing copied.
 */
#include "FileStream.h"

namespace Platform {

bool TFileStream::CopyDirectlyFrom(TStream& source, std::int64_t count) {
    auto* file = dynamic_cast<TFileStream*>(&source);
    if (!file) return false;
    CopyBetweenFiles(*file, *this, count);
    return true;
}

}  // namespace Platform
