// A cursor for walks over the structures of a file (chunks, atoms, blocks,
// pages, items). It only moves forward and never past its limit, so a walk
// built on it ends on any input: every step must advance, and a declared
// length must fit in what is left before anything is read or allocated.
#pragma once

#include <cstdint>

namespace Platform {

class TWalkCursor {
public:
    TWalkCursor(std::int64_t start, std::int64_t limit) : position_(start), limit_(limit) {}

    std::int64_t Position() const { return position_; }
    std::int64_t Limit() const { return limit_; }
    std::int64_t Left() const { return limit_ - position_; }
    bool AtEnd() const { return position_ >= limit_; }

    // Whether length bytes (a claim read from the file) fit before the limit.
    // A negative signed length converts to a huge value and does not fit.
    bool Fits(std::uint64_t length) const { return Left() >= 0 && length <= static_cast<std::uint64_t>(Left()); }

    // Moves forward by step; refuses (returns false, stays put) a step that
    // does not advance or that passes the limit.
    bool Advance(std::int64_t step) {
        if (step <= 0 || step > Left()) return false;
        position_ += step;
        return true;
    }

private:
    std::int64_t position_;
    std::int64_t limit_;
};

}  // namespace Platform
