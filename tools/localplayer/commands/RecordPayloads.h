// The payloads of a run of records, read in large sequential reads: records
// that follow one another in the file come out of one buffer, so that each
// byte is read once and handed on from there, with no read per record.
#ifndef TOOLS_LOCALPLAYER_COMMANDS_RECORD_PAYLOADS_H
#define TOOLS_LOCALPLAYER_COMMANDS_RECORD_PAYLOADS_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "reader/RecordIndex.h"

namespace localplayer {

class RecordPayloads {
public:
    // Reads through `index` no further than `until`, the end of the last
    // record wanted.
    RecordPayloads(RecordIndex& index, std::int64_t until) : m_index(index), m_until(until) {}

    // The bytes after the record's header (its video, then its audio);
    // nothing when the file no longer holds them whole.
    std::optional<std::span<const unsigned char>> Of(const RecordInfo& record);

private:
    bool Fill(std::int64_t offset, std::int64_t length);

    // Large enough that the system calls cost little beside the copying.
    static constexpr std::int64_t kReadBytes = 1 << 20;

    RecordIndex& m_index;
    std::int64_t m_until;
    std::vector<unsigned char> m_buffer;
    std::int64_t m_start = 0;  // the file offset of m_buffer's first byte
    std::int64_t m_length = 0;
};

}  // namespace localplayer

#endif
