// Byte streams: the abstract stream and the operations every stream shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    // A read that fails raises EReadFailed with the system's text.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // Moves the position; returns the new position from the start.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t Size() = 0;
    // Sets the length (truncating or extending with zeros).
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Begin); }
    std::int64_t Remaining() { return Size() - Position(); }

    // Exact transfers: throw EReadError / EWriteError when short.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
    void WriteBytes(const std::vector<std::uint8_t>& bytes) { WriteBuffer(bytes.data(), bytes.size()); }
    // Reads exactly count bytes; refuses (EReadError) before allocating when
    // fewer than count bytes are left, so a lying length never allocates.
    std::vector<std::uint8_t> ReadBytes(std::size_t count);

    // Copies exactly count bytes from source's current position to this
    // stream's current position; both positions advance. A count of 0 copies
    // nothing. A stream that has a faster way for the pair (file streams:
    // inside the kernel) takes it; otherwise the bytes go through a buffer.
    void CopyFrom(TStream& source, std::int64_t count);

    // Everything from source's current position to its end.
    void CopyRestFrom(TStream& source) { CopyFrom(source, source.Remaining()); }

protected:
    // The hook of CopyFrom (count > 0): copies count bytes from source the
    // way this kind of stream knows for that source and returns true, or
    // returns false, having moved nothing, to leave the copy to the buffer.
    virtual bool CopyDirectlyFrom(TStream& source, std::int64_t count);
};

}  // namespace Platform
