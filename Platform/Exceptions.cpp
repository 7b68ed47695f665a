/*
 * Words failures for the user: one message for files that cannot be opened or created, one line
 * for an exception at the top.
 */
#include "Exceptions.h"

#include <new>

#include "FileSystem.h"

namespace Platform {

std::string FileErrorMessage(const char* verb, const std::string& path, int error_code) {
    return std::string(verb) + " file \"" + ExpandFileName(path) + "\". " + SystemErrorText(error_code);
}

std::string ExceptionReportLine(const std::exception& e) {
    if (auto* p = dynamic_cast<const Exception*>(&e)) return p->KindName() + ": " + p->Message();
    // A bad_alloc is no Platform exception, so its kind name is written out here.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory: Out of memory";
    return std::string("Exception: ") + e.what();
}

}  // namespace Platform
