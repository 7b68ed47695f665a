// Reading as many bytes as a stream gives, up to a count, without treating
// a short read as an error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Stream.h"

namespace Platform {

// Reads up to count bytes; returns how many arrived before the end.
inline std::size_t ReadUpTo(TStream& stream, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t got = stream.Read(buffer + done, count - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace Platform
