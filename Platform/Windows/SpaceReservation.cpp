/*
 * Reserving space does nothing here: the call returns at once and leaves the stream untouched.
 */
#include "Platform/SpaceReservation.h"

namespace Platform {

void ReserveSpace(TFileStream&, std::int64_t, std::int64_t) {}

}  // namespace Platform
