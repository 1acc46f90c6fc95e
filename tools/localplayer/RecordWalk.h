// Walks the frame records of a recording file by itself, header by header,
// for what the player does not hand out: each record's file offset and
// key-frame flag, and where a damaged file stops making sense. It reads the
// records as the player does: they follow one another from the first one,
// and the first that is not whole, or longer than 2 MiB, ends the run.
#ifndef LOCALPLAYER_CLI_RECORD_WALK_H
#define LOCALPLAYER_CLI_RECORD_WALK_H

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "FileMapping.h"

namespace lpcli {

// The longest record the player reads, header included.
inline constexpr std::int64_t kMaxRecordBytes = 0x200000;
inline constexpr std::int64_t kRecordHeaderBytes = 24;

struct RecordInfo {
    std::int64_t offset = 0;  // of the record's header in the file
    int videoParam1 = 0;      // the picture's width, as recorders write it
    int videoParam2 = 0;      // its height
    int timeSec = 0;
    int timeMs = 0;
    std::int64_t videoLength = 0;
    std::int64_t audioLength = 0;
    bool keyFrame = false;
    long long TimeMs() const { return static_cast<long long>(timeSec) * 1000 + timeMs; }
    std::int64_t End() const { return offset + kRecordHeaderBytes + videoLength + audioLength; }
};

// How the run of records ended.
enum class RunEnd {
    None,        // not yet at the end
    EndOfFile,   // the last record ends where the file does
    CutOff,      // a record starts but the file ends inside it
    TooLong,     // a record longer than the player reads
    Unreadable,  // the file could not be read on
};

// The video payload of a record that a walk gave; throws CommandError
// naming `path` when it cannot be read.
std::vector<unsigned char> ReadVideoPayload(const std::string& path, const RecordInfo& r);

// The first 4 bytes; "IQRD" starts every chunked recording.
std::string TopTag(const std::string& path);
inline constexpr const char* kChunkedTopTag = "IQRD";

class RecordWalk {
public:
    // `indexed`: the layout the player reads the file with.
    RecordWalk(const std::string& path, bool indexed);

    // False when the header could not be walked to the first record.
    bool Located() const { return m_next >= 0; }
    std::int64_t FirstOffset() const { return m_first; }
    // The file offsets of the section table, in its order.
    const std::vector<std::int64_t>& SectionOffsets() const { return m_sectionOffsets; }
    std::int64_t FileSize() const { return m_size; }
    // The next whole record, or nothing at the end of the run.
    std::optional<RecordInfo> Next();
    RunEnd End() const { return m_end; }
    // Where the run ended: the end of the last whole record.
    std::int64_t EndOffset() const { return m_next; }

private:
    bool Read(std::int64_t offset, unsigned char* bytes, std::int64_t length);
    // Reads `length` bytes, or up to the end of the file, from `offset`.
    bool Fill(std::int64_t offset, std::int64_t length);
    std::int64_t LocateIndexed();
    std::int64_t LocateChunked();

    // Enough for a dozen 20 KB records, little next to the longest record.
    static constexpr std::int64_t kWindowBytes = 256 << 10;

    std::ifstream m_file;
    // Where the system maps files, every header comes from here.
    std::optional<FileMapping> m_mapping;
    // Bytes read ahead from m_windowStart: small records' headers come from
    // memory, not from a system call each.
    std::vector<unsigned char> m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowLength = 0;
    // How much a read that fills the window takes: the window while the
    // records are small, the header alone once they are large.
    std::int64_t m_readAhead = kWindowBytes;
    std::int64_t m_size = 0;
    std::vector<std::int64_t> m_sectionOffsets;
    std::int64_t m_first = -1;
    std::int64_t m_next = -1;
    RunEnd m_end = RunEnd::None;
};

}  // namespace lpcli

#endif
