#include "reader/RecordIndex.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "reader/ZEB_FileStream.h"

RecordIndex::RecordIndex(const std::string& path, Mode mode) : m_mode(mode) {
    FileOpenMode open;
    open.read = true;
    if (!m_file.Open(path.c_str(), open) || (m_size = m_file.Size()) < 0) {
        m_size = 0;
        m_end = RunEnd::Unreadable;
        return;
    }
    if (m_mode == Mode::Salvage) {
        FindFirstRecord(path);
    } else {
        LearnHeader(path);
    }
    m_next = m_first;
    if (m_first < 0) m_end = RunEnd::Unreadable;
}

// What the stream's parse of the header says: where it leaves the file, the
// sections' offsets and the recording's span of times.
void RecordIndex::LearnHeader(const std::string& path) {
    ZEB_FileStream stream;
    if (!stream.OpenFile(path.c_str())) return;
    m_first = stream.GetPosition();
    m_timeSpan = stream.TimeSpan();
    int offset = 0;
    for (int section = 1; stream.GetSectionOffset(section, offset); ++section) {
        m_sectionOffsets.push_back(offset);
    }
    stream.CloseFile();
}

// Nothing tells the span: each candidate's neighbour vouches for its time,
// and the records found so far for those after damage further on. Where
// the description still reads, the record it leads to needs no neighbour:
// the record after it may be the damaged one.
void RecordIndex::FindFirstRecord(const std::string& path) {
    const RecordResync resync{RecordTimeSpan{}};
    ZEB_FileStream stream;
    if (stream.OpenFile(path.c_str())) {
        const std::int64_t described = stream.GetPosition64();
        stream.CloseFile();
        unsigned char bytes[FrameHeader::kSize];
        if (Read(described, bytes, sizeof bytes) && resync.Plausible(bytes, described, m_size)) {
            m_first = described;
            return;
        }
    }
    m_first = resync.FindNext(m_file, -1, m_size);
}

bool RecordIndex::Read(std::int64_t offset, unsigned char* bytes, std::int64_t length) {
    if (offset < 0 || length > m_size - offset) return false;
    if (offset < m_windowStart || offset + length > m_windowStart + m_windowLength) {
        if (length > kWindowBytes || !Fill(offset, std::max(length, m_readAhead))) return false;
        if (offset + length > m_windowStart + m_windowLength) return false;
    }
    std::memcpy(bytes, m_window.data() + (offset - m_windowStart), static_cast<size_t>(length));
    return true;
}

bool RecordIndex::Fill(std::int64_t offset, std::int64_t length) {
    // A walk of headers alone holds no more than a header.
    const std::int64_t capacity = m_headersOnly ? FrameHeader::kSize : kWindowBytes;
    m_window.resize(static_cast<size_t>(capacity));
    const auto wanted = static_cast<int>(std::min({length, m_size - offset, capacity}));
    const int got = m_file.ReadAt(offset, reinterpret_cast<char*>(m_window.data()), wanted);
    m_windowStart = offset;
    m_windowLength = got > 0 ? got : 0;
    return m_windowLength > 0;
}

bool RecordIndex::StartAt(std::int64_t offset) {
    if (m_end != RunEnd::None || offset < m_first || offset >= m_size) return false;
    m_next = offset;
    return true;
}

bool RecordIndex::StartAfter(std::int64_t offset) {
    if (m_end != RunEnd::None || offset < m_first || offset >= m_size) return false;
    const std::int64_t found = RecordResync(m_timeSpan).FindNext(m_file, offset, m_size);
    if (found < 0) return false;
    m_next = found;
    return true;
}

std::optional<RecordInfo> RecordIndex::Next() {
    if (m_end != RunEnd::None) return std::nullopt;
    if (m_next == m_size) {
        m_end = RunEnd::EndOfFile;
        return std::nullopt;
    }
    unsigned char bytes[FrameHeader::kSize];
    if (!Read(m_next, bytes, sizeof bytes)) {
        m_end = m_next < m_size ? RunEnd::CutOff : RunEnd::Unreadable;
        return std::nullopt;
    }
    const FrameHeader header = FrameHeader::Decode(bytes);
    const bool fits =
        header.RecordLength() <= MAX_FRAME_RECORD && header.RecordLength() <= m_size - m_next;
    if (!Sound(bytes, header, m_next, fits)) return SkipDamage(header) ? Next() : std::nullopt;
    const RecordInfo r = RecordInfo::Of(m_next, header);
    if (PassOverSwallower(r)) return Next();
    if (m_mode == Mode::Salvage) m_timeSpan.Include(r.timeSec);
    m_next = r.End();
    const bool large = m_headersOnly || header.RecordLength() > kReadAheadRecordBytes;
    m_readAhead = large ? FrameHeader::kSize : kWindowBytes;
    return r;
}

// As the reader judges a record, and salvage more strictly still: its time
// within the span of the records before it, its milliseconds below 1000.
bool RecordIndex::Sound(const unsigned char* bytes, const FrameHeader& header, std::int64_t at,
                        bool fits) const {
    if (!fits || RecordResync::Blank(bytes)) return false;
    return m_mode == Mode::Salvage ? RecordResync(m_timeSpan).Plausible(bytes, at, m_size)
                                   : RecordResync::WithinSlack(m_timeSpan, header.timeSec);
}

// A record whose payload lost a block runs on over the records after it,
// and what follows it is no record: the sound record that begins inside it
// comes instead, and it is passed over. With fewer bytes than a header
// after it the record stands, as in the reader; salvage searches.
bool RecordIndex::PassOverSwallower(const RecordInfo& r) {
    const std::int64_t end = r.End();
    if (end == m_size) return false;
    if (m_mode != Mode::Salvage && m_size - end < FrameHeader::kSize) return false;
    const RecordResync resync(m_timeSpan);
    unsigned char bytes[FrameHeader::kSize];
    if (Read(end, bytes, sizeof bytes)) {
        const FrameHeader next = FrameHeader::Decode(bytes);
        const bool fits =
            next.RecordLength() <= MAX_FRAME_RECORD && next.RecordLength() <= m_size - end;
        if (Sound(bytes, next, end, fits)) return false;
    }
    const std::int64_t found = resync.FindNext(m_file, r.offset, m_size);
    if (found < 0 || found > end) {
        // The search from the record's end, which comes next, finds the same.
        m_searched = {end, found};
        return false;
    }
    m_skipped.emplace_back(r.offset, found);
    m_next = found;
    return true;
}

bool RecordIndex::SkipDamage(const FrameHeader& header) {
    const bool tooLong = header.RecordLength() > MAX_FRAME_RECORD;
    const bool cutOff = !tooLong && header.RecordLength() > m_size - m_next;
    const bool searched = !cutOff && m_searched.first == m_next;
    const std::int64_t next =
        searched ? m_searched.second
                 : RecordResync(m_timeSpan).FindNext(m_file, m_next, m_size, cutOff);
    if (next < 0) {
        // A header of zeros with nothing sound after it: the records stop
        // there, as in a recorder's preallocated file when the power failed.
        m_end = tooLong ? RunEnd::TooLong : RunEnd::CutOff;
        return false;
    }
    m_skipped.emplace_back(m_next, next);
    m_next = next;
    return true;
}

std::vector<RecordInfo> RecordIndex::ReadAll() {
    std::vector<RecordInfo> records;
    while (const auto r = Next()) records.push_back(*r);
    return records;
}

bool RecordIndex::ReadVideo(const RecordInfo& record, std::vector<unsigned char>& payload) {
    return ReadPayload(record.offset + FrameHeader::kSize, record.videoLength, payload);
}

bool RecordIndex::ReadAudio(const RecordInfo& record, std::vector<unsigned char>& payload) {
    return ReadPayload(record.offset + FrameHeader::kSize + record.videoLength, record.audioLength,
                       payload);
}

std::int64_t RecordIndex::ReadBytes(std::int64_t offset, unsigned char* bytes,
                                    std::int64_t length) {
    if (offset < 0 || length < 0 || length > std::numeric_limits<int>::max()) return -1;
    if (offset >= m_size || length == 0) return 0;
    const auto wanted = static_cast<int>(std::min(length, m_size - offset));
    return m_file.ReadAt(offset, reinterpret_cast<char*>(bytes), wanted);
}

bool RecordIndex::ReadPayload(std::int64_t at, std::int64_t length,
                              std::vector<unsigned char>& payload) {
    // Held to the longest record by the run that gave it.
    if (length < 0 || length > MAX_FRAME_RECORD) return false;
    payload.resize(static_cast<size_t>(length));
    if (payload.empty()) return at <= m_size;
    const int got = m_file.ReadAt(at, reinterpret_cast<char*>(payload.data()),
                                  static_cast<int>(payload.size()));
    return got == static_cast<int>(payload.size());
}
