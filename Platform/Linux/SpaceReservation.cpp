/*
 * Reserves disk room without changing the file's reported size. Only a full disk or an exhausted
 * quota throws; other failures leave the space unreserved.
 */
#include "Platform/SpaceReservation.h"

#include <fcntl.h>

#include <cerrno>

#include "Platform/Exceptions.h"

namespace Platform {

void ReserveSpace(TFileStream& file, std::int64_t offset, std::int64_t count) {
    if (count <= 0) return;
    if (fallocate(file.Handle(), FALLOC_FL_KEEP_SIZE, offset, count) == 0) return;
    if (errno == ENOSPC || errno == EDQUOT)
        throw EWriteError("Cannot reserve room on the disk: " + SystemErrorText(errno));
}

}  // namespace Platform
