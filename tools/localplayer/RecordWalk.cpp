/*
 * Finds the first record of a recording by its layout, then steps from header to header without
 * reading payloads for the caller. The constructor opens and maps the file and runs LocateIndexed
 * or LocateChunked, which also collect the section offsets. Next then decodes one header per call
 * and moves on by the lengths it holds, until the run ends for one of the RunEnd causes. Header
 * bytes come through Read, from the mapping or else from a window that Fill loads.
 */
#include "RecordWalk.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "CommandError.h"

namespace lpcli {
namespace {

constexpr std::int64_t kIndexedHeaderBytes = 57;
constexpr std::int64_t kSectionEntryBytes = 14;
// Where a section entry keeps its file offset.
constexpr std::int64_t kSectionOffsetField = 10;
constexpr std::int64_t kContainerHeaderBytes = 12;
constexpr std::int64_t kChunkHeaderBytes = 8;
// Past records of this size, reading the payloads ahead with the headers
// costs more than a read of the header alone.
constexpr std::int64_t kReadAheadRecordBytes = 16 << 10;

// Each byte is widened before its shift, as a top byte of 0x80 or more would not fit a signed int.
// Bytes 01 02 00 00 give 513.
std::uint32_t Le32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint16_t Le16(const unsigned char* b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }

bool TagIs(const unsigned char* b, const char* tag) { return std::memcmp(b, tag, 4) == 0; }

}  // namespace

std::string TopTag(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char tag[4] = {};
    in.read(tag, sizeof tag);
    // A file shorter than 4 bytes gives a shorter string, and one that cannot be opened an empty
    // one.
    return std::string(tag, static_cast<size_t>(in.gcount()));
}

RecordWalk::RecordWalk(const std::string& path, bool indexed) {
    // The window is the only buffer.
    m_file.rdbuf()->pubsetbuf(nullptr, 0);
    m_file.open(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!m_file || ec) {
        m_end = RunEnd::Unreadable;
        return;
    }
    m_size = static_cast<std::int64_t>(size);
    m_mapping.emplace(path, m_size);
    m_first = indexed ? LocateIndexed() : LocateChunked();
    m_next = m_first;
    if (m_first < 0) {
        m_end = RunEnd::Unreadable;
    }
}

bool RecordWalk::Read(std::int64_t offset, unsigned char* bytes, std::int64_t length) {
    // Subtracting from the size keeps the test from overflowing on a large offset.
    if (offset < 0 || length > m_size - offset) {
        return false;
    }
    // A file cut short since it was mapped falls through to a read, which
    // finds it short.
    if (m_mapping && m_mapping->Copy(offset, bytes, length)) {
        return true;
    }
    if (offset < m_windowStart || offset + length > m_windowStart + m_windowLength) {
        // The read-ahead may be less than what is asked for, so the larger of the two is taken.
        if (length > kWindowBytes || !Fill(offset, std::max(length, m_readAhead))) {
            return false;
        }
    }
    std::memcpy(bytes, m_window.data() + (offset - m_windowStart), static_cast<size_t>(length));
    return true;
}

bool RecordWalk::Fill(std::int64_t offset, std::int64_t length) {
    m_window.resize(static_cast<size_t>(kWindowBytes));
    // A read that met the end of the file leaves the stream failed, and later reads would fail
    // with it.
    m_file.clear();
    m_file.seekg(offset);
    m_file.read(reinterpret_cast<char*>(m_window.data()), std::min(length, m_size - offset));
    m_windowStart = offset;
    m_windowLength = m_file.gcount();
    return m_windowLength > 0;
}

// The header, then one 14-byte entry per section, then the records.
std::int64_t RecordWalk::LocateIndexed() {
    unsigned char header[kIndexedHeaderBytes];
    if (!Read(0, header, sizeof header)) {
        return -1;
    }
    // Byte 56 of the header counts the sections. With two of them, their offsets are read at bytes
    // 67 and 81, and the records start at 57 + 28 = 85.
    for (int i = 0; i < header[56]; ++i) {
        unsigned char field[4];
        if (Read(kIndexedHeaderBytes + kSectionEntryBytes * i + kSectionOffsetField, field, 4)) {
            m_sectionOffsets.push_back(static_cast<std::int32_t>(Le32(field)));
        }
    }
    return kIndexedHeaderBytes + kSectionEntryBytes * header[56];
}

// The records follow the header of the list of type "MOVE"; containers are
// stepped into, leaf chunks over, as the player walks them.
std::int64_t RecordWalk::LocateChunked() {
    std::int64_t pos = 0;
    unsigned char head[kContainerHeaderBytes];
    // Each turn moves at least 8 bytes forward, so the loop ends at the latest where no chunk
    // header fits in the file.
    while (Read(pos, head, kChunkHeaderBytes)) {
        if (TagIs(head, "IQRD") || TagIs(head, "LIST")) {
            if (!Read(pos, head, kContainerHeaderBytes)) {
                return -1;
            }
            // Only the 12-byte header is skipped, so the next turn reads the first chunk inside
            // the container.
            pos += kContainerHeaderBytes;
            if (TagIs(head + 8, "MOVE")) {
                return pos;
            }
            continue;
        }
        const auto size = static_cast<std::int32_t>(Le32(head + 4));
        // A negative size would move the walk backwards, perhaps for ever.
        if (size < 0) {
            return -1;
        }
        unsigned char field[4];
        if (TagIs(head, "SUBS") && size >= kSectionEntryBytes &&
            Read(pos + kChunkHeaderBytes + kSectionOffsetField, field, 4)) {
            m_sectionOffsets.push_back(static_cast<std::int32_t>(Le32(field)));
        }
        // Chunks follow one another without padding: one of 20 bytes at byte 12 puts the next at
        // 40.
        pos += kChunkHeaderBytes + size;
    }
    return -1;
}

std::optional<RecordInfo> RecordWalk::Next() {
    // Once the run has ended, it stays ended with the same cause.
    if (m_end != RunEnd::None) {
        return std::nullopt;
    }
    unsigned char h[kRecordHeaderBytes];
    if (m_next == m_size) {
        m_end = RunEnd::EndOfFile;
        return std::nullopt;
    }
    if (!Read(m_next, h, sizeof h)) {
        // Unreadable here means that the records would start past the end of the file, as when the
        // section table is cut short.
        m_end = m_next < m_size ? RunEnd::CutOff : RunEnd::Unreadable;
        return std::nullopt;
    }
    RecordInfo r;
    r.offset = m_next;
    r.videoParam1 = Le16(h);
    r.videoParam2 = Le16(h + 2);
    r.timeMs = Le16(h + 6);
    r.timeSec = static_cast<std::int32_t>(Le32(h + 8));
    r.videoLength = Le32(h + 12);
    r.audioLength = Le16(h + 20);
    r.keyFrame = h[22] == 1;
    // The sum is 64-bit, so damaged lengths cannot wrap around. Payloads of 2,097,128 bytes plus
    // the 24 of the header just pass; one byte more does not. Testing this before the file size
    // makes a record that breaks both limits TooLong.
    if (kRecordHeaderBytes + r.videoLength + r.audioLength > kMaxRecordBytes) {
        m_end = RunEnd::TooLong;
        return std::nullopt;
    }
    if (r.End() > m_size) {
        m_end = RunEnd::CutOff;
        return std::nullopt;
    }
    // Moves only past a whole record, so EndOffset stays at the start of the one that failed.
    m_next = r.End();
    // A record of 16,384 bytes in all still keeps the full window; one byte more cuts the next
    // read to 24 bytes.
    m_readAhead = r.End() - r.offset > kReadAheadRecordBytes ? kRecordHeaderBytes : kWindowBytes;
    return r;
}

std::vector<unsigned char> ReadVideoPayload(const std::string& path, const RecordInfo& r) {
    // The walk has held the record to the longest the player reads.
    std::vector<unsigned char> payload(static_cast<size_t>(r.videoLength));
    std::ifstream file(path, std::ios::binary);
    file.seekg(r.offset + kRecordHeaderBytes);
    file.read(reinterpret_cast<char*>(payload.data()),
              static_cast<std::streamsize>(payload.size()));
    if (!file) {
        throw CommandError(
            path, "cannot read the video of the frame at byte " + std::to_string(r.offset));
    }
    return payload;
}

}  // namespace lpcli
