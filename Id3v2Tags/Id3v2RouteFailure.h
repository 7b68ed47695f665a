// How this library reports the failures of the save route and of the reads
// before it: the one table from the platform's failure kinds to its codes.
#pragma once

#include "Id3v2Tags/Id3v2Tag.h"
#include "Platform/SaveRoute.h"

namespace Id3v2 {

// A file held elsewhere while it is read or when it must be rewritten is in
// use (10); the in-place write that cannot open it for writing reports 4.
inline constexpr Platform::TSaveFailureCodes kRouteFailureCodes{
    .CannotOpen = ResultCannotOpen,
    .InUse = ResultInUse,
    .InUseInPlace = ResultCannotOpen,
    .CannotCreateTemporary = ResultWriteFailed,
    .Changed = ResultOtherFailure,
    .WriteFailed = ResultWriteFailed,
};

}  // namespace Id3v2
