#include <cstring>

#include "Platform/Exceptions.h"

namespace Platform {

std::string SystemErrorText(int error_code) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    const char* text = strerror_r(error_code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("Unknown error");
}

}  // namespace Platform
