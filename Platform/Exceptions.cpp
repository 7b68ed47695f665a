#include "Exceptions.h"

#include <cstring>
#include <new>

#include "FileSystem.h"

namespace Platform {

std::string SystemErrorText(int errno_value) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    const char* text = strerror_r(errno_value, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("Unknown error");
}

std::string FileErrorMessage(const char* verb, const std::string& path, int errno_value) {
    return std::string(verb) + " file \"" + ExpandFileName(path) + "\". " + SystemErrorText(errno_value);
}

std::string ExceptionReportLine(const std::exception& e) {
    if (auto* p = dynamic_cast<const Exception*>(&e)) return p->KindName() + ": " + p->Message();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory: Out of memory";
    return std::string("Exception: ") + e.what();
}

}  // namespace Platform
