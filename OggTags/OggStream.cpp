#include "OggTags/OggStream.h"

#include <exception>

#include "Platform/Exceptions.h"
#include "Platform/ReadUpTo.h"

namespace OggTags {

TOGGStream::TOGGStream(Platform::TStream* stream) : Stream(stream) {
    if (!Stream) return;
    try {
        const std::int64_t at = Stream->Position();
        std::uint8_t bytes[kPageHeaderSize + kMaxSegments];
        const std::size_t got = Platform::ReadUpTo(*Stream, bytes, sizeof bytes);
        HasTemplate = ParsePageHeader(bytes, got, Header);
        Stream->SetPosition(at);
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        HasTemplate = false;
    }
}

bool TOGGStream::ReadPage(Platform::TMemoryStream& target, bool whole) {
    if (!Stream) return false;
    std::int64_t at = -1;
    try {
        at = Stream->Position();
        std::uint8_t bytes[kPageHeaderSize + kMaxSegments];
        if (Platform::ReadUpTo(*Stream, bytes, kPageHeaderSize) != kPageHeaderSize) throw std::exception();
        const std::size_t lacing = bytes[26];
        if (Platform::ReadUpTo(*Stream, bytes + kPageHeaderSize, lacing) != lacing) throw std::exception();
        TOggPageHeader header;
        if (!ParsePageHeader(bytes, kPageHeaderSize + lacing, header)) throw std::exception();
        const auto body = static_cast<std::int64_t>(header.BodySize());
        if (Stream->Remaining() < body) throw std::exception();
        if (whole) target.WriteBuffer(bytes, header.HeaderSize());
        target.CopyFrom(*Stream, body);
        ++PageCount;
        return true;
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        try {
            if (at >= 0) Stream->SetPosition(at);
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool TOGGStream::ReadPageData(Platform::TMemoryStream& target) { return ReadPage(target, false); }

bool TOGGStream::CopyPage(Platform::TMemoryStream& target) { return ReadPage(target, true); }

bool TOGGStream::SkipPage(TOggPageHeader& header) {
    if (!Stream) return false;
    try {
        const std::int64_t at = Stream->Position();
        std::uint8_t bytes[kPageHeaderSize + kMaxSegments];
        const std::size_t got = Platform::ReadUpTo(*Stream, bytes, sizeof bytes);
        TOggPageHeader read;
        const std::size_t size = PageSizeAt(bytes, got);
        if (size == 0 || !ParsePageHeader(bytes, got, read) ||
            Stream->Size() - at < static_cast<std::int64_t>(size)) {
            Stream->SetPosition(at);
            return false;
        }
        Stream->SetPosition(at + static_cast<std::int64_t>(size));
        header = read;
        ++PageCount;
        return true;
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

int TOGGStream::WritePages(std::int64_t first_size, std::int64_t second_size, bool second_open,
                           std::uint32_t first_sequence, Platform::TStream& source, Platform::TStream& target) {
    try {
        const auto plan = LayOutPackets(first_size, second_size, second_open);
        std::vector<std::uint8_t> page;
        TOggPageHeader header = Header;
        header.PageSequence = first_sequence;
        for (const TLacedPage& laid : plan) {
            header.HeaderType = laid.Continued ? kPageContinued : 0;
            header.GranulePosition = laid.PacketEnds ? 0 : kNoGranule;
            header.Checksum = 0;
            header.SegmentCount = static_cast<std::uint8_t>(laid.LacingValues.size());
            std::copy(laid.LacingValues.begin(), laid.LacingValues.end(), header.LacingValues.begin());
            page.clear();
            header.AppendTo(page);
            const std::size_t body_at = page.size();
            page.resize(body_at + static_cast<std::size_t>(laid.BodySize));
            source.ReadBuffer(page.data() + body_at, static_cast<std::size_t>(laid.BodySize));
            SetPageChecksum(page.data(), page.size());
            target.WriteBuffer(page.data(), page.size());
            ++header.PageSequence;
        }
        return static_cast<int>(plan.size());
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
}

int TOGGStream::WritePacket(Platform::TStream& source, Platform::TStream& target) {
    try {
        return WritePages(source.Remaining(), -1, false, 1, source, target);
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
}

int TOGGStream::WritePackets(std::int64_t first_packet_size, Platform::TStream& source, Platform::TStream& target,
                             bool second_open) {
    try {
        const std::int64_t total = source.Remaining();
        if (first_packet_size < 0 || first_packet_size > total) return 0;
        return WritePages(first_packet_size, total - first_packet_size, second_open, Header.PageSequence, source,
                          target);
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
}

std::int64_t TOGGStream::PagesSize(std::int64_t count) { return LaidOutSize(LayOutPackets(count)); }

std::int64_t TOGGStream::TwoPacketPagesSize(std::int64_t first_packet_size, std::int64_t total_size,
                                            bool second_open) {
    return LaidOutSize(LayOutPackets(first_packet_size, total_size - first_packet_size, second_open));
}

bool TOGGStream::RenumberPages(Platform::TStream& target, std::int64_t last_number, std::int64_t first_number) {
    if (!Stream) return false;
    try {
        Platform::TMemoryStream page;
        std::int64_t number = first_number;
        while (last_number < 0 || number <= last_number) {
            const std::int64_t write_at = target.Position();
            page.Clear();
            if (!CopyPage(page)) break;
            std::vector<std::uint8_t> bytes = page.Bytes();
            TOggPageHeader header;
            ParsePageHeader(bytes.data(), bytes.size(), header);
            if (header.SerialNumber == Header.SerialNumber) {
                SetPageSequence(bytes.data(), bytes.size(), static_cast<std::uint32_t>(number));
                ++number;
            }
            const std::int64_t read_at = Stream->Position();
            target.SetPosition(write_at);
            target.WriteBuffer(bytes.data(), bytes.size());
            if (Stream != &target) continue;
            Stream->SetPosition(read_at);
        }
        return true;
    } catch (const Platform::EReadFailed&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

bool TOGGStream::RenumberPagesToEnd(Platform::TStream& source, Platform::TStream& target, std::int64_t first_number) {
    TOGGStream reader(&source);
    return reader.RenumberPages(target, -1, first_number);
}

}  // namespace OggTags
