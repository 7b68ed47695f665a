// A growable in-memory byte stream.
#pragma once

#include <cstdint>
#include <vector>

#include "Stream.h"

namespace Platform {

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    // The position starts at 0, so a first Write overwrites the given bytes instead of appending.
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size) override;

    // Empties the stream and rewinds it.
    void Clear() {
        data_.clear();
        position_ = 0;
    }
    // Refers to the live buffer: a Write or SetSize that grows it can leave pointers into it
    // dangling.
    const std::vector<std::uint8_t>& Bytes() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
    // Never negative, but Seek may put it beyond the data.
    std::int64_t position_ = 0;
};

}  // namespace Platform
