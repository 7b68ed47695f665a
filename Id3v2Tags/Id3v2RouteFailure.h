// The result code of a save route that threw: the one place where the
// platform's failures become this library's codes.
#pragma once

#include <exception>

namespace Id3v2 {

// in_place: the failure came from a write into the file itself, where a file
// held by another of our processes cannot be opened (4); a rewrite reports
// it in use (10).
int RouteFailureCode(std::exception_ptr failure, bool in_place);

}  // namespace Id3v2
