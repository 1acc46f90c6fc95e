// Every frame record of a recording, header by header, as the player reads
// them: they follow one another from the first one, which the stream's own
// parse of the header locates; after a damaged record the run goes on at
// the next sound one, as the player's does (RecordResync), and a damaged
// record with none after it ends the run. For what the player does not hand
// out: each record's file offset and key-frame flag, and where a damaged
// file stops making sense. Reads through the system file alone, so a file
// cut short under it ends the run as cut off. Used by one thread at a time.
//
// Salvage needs no description: for a recording whose header, chunks or
// section table cannot be read, it takes the first sound record in the file
// (RecordResync's tests, with the records' own times for the span) and goes
// on from there as the described run does.
#ifndef LOCALPLAYER_READER_RECORD_INDEX_H
#define LOCALPLAYER_READER_RECORD_INDEX_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/FrameHeader.h"
#include "reader/RecordResync.h"
#include "reader/SystemFile.h"

struct RecordInfo {
    // The record whose header lies at `offset`.
    static RecordInfo Of(std::int64_t offset, const FrameHeader& header) {
        return {offset,
                header.videoParam1,
                header.videoParam2,
                header.videoParam3,
                header.timeSec,
                header.timeMs,
                header.videoLength,
                header.audioLength,
                header.keyFrame == 1};
    }

    std::int64_t offset = 0;  // of the record's header in the file
    int videoParam1 = 0;      // the picture's width, as recorders write it
    int videoParam2 = 0;      // its height
    int videoParam3 = 0;
    int timeSec = 0;
    int timeMs = 0;
    std::int64_t videoLength = 0;
    std::int64_t audioLength = 0;
    bool keyFrame = false;
    // The fewest bytes a record takes: a header without payloads.
    static constexpr std::int64_t kLeastLength = FrameHeader::kSize;

    long long TimeMs() const { return static_cast<long long>(timeSec) * 1000 + timeMs; }
    // Header and payloads.
    std::int64_t Length() const { return kLeastLength + videoLength + audioLength; }
    std::int64_t End() const { return offset + Length(); }
    // A picture that a seek lands on and a key frame counts as.
    bool CountedVideo() const { return videoLength >= MIN_COUNTED_VIDEO_FRAME; }
    bool CountedKeyFrame() const { return keyFrame && CountedVideo(); }
};

// How the run of records ended.
enum class RunEnd {
    None,        // not yet at the end
    EndOfFile,   // the last record ends where the file does
    CutOff,      // a record starts but the file ends inside it, or zeros fill the rest
    TooLong,     // a record longer than the player reads
    Unreadable,  // the file could not be read on
};

class RecordIndex {
public:
    enum class Mode {
        Described,  // from where the header says the records begin
        Salvage,    // from the first sound record, whatever the header says
    };

    // The layout follows the path, as the player's does.
    explicit RecordIndex(const std::string& path, Mode mode = Mode::Described);
    RecordIndex(const RecordIndex&) = delete;
    RecordIndex& operator=(const RecordIndex&) = delete;

    // False when the header could not be walked to the first record; in
    // salvage, when the file holds no sound record.
    bool Located() const { return m_next >= 0; }
    bool Salvaged() const { return m_mode == Mode::Salvage; }
    std::int64_t FirstOffset() const { return m_first; }
    // The file offsets of the section table, in its order.
    const std::vector<std::int64_t>& SectionOffsets() const { return m_sectionOffsets; }
    std::int64_t FileSize() const { return m_size; }
    // Goes on from the record at `offset`, one that the run passes through
    // (a seek index's key frame); false when the run has ended or the
    // offset lies outside the file.
    bool StartAt(std::int64_t offset);
    // Goes on from the first sound record after `offset`, as the run finds
    // one after damage there; false when there is none or the run has ended.
    bool StartAfter(std::int64_t offset);
    // The next whole record, or nothing at the end of the run.
    std::optional<RecordInfo> Next();
    RunEnd End() const { return m_end; }
    // Where the run ended: the end of the last whole record.
    std::int64_t EndOffset() const { return m_next; }
    // The byte ranges [first, second) passed over to reach a sound record.
    const std::vector<std::pair<std::int64_t, std::int64_t>>& Skipped() const { return m_skipped; }

    // From here on each record's header is read alone, whatever its size:
    // for a walk that reads no payload.
    void ReadHeadersOnly() {
        m_headersOnly = true;
        m_readAhead = FrameHeader::kSize;
    }

    // The rest of the run.
    std::vector<RecordInfo> ReadAll();
    // The video payload of a record of this file; false when it cannot be
    // read whole.
    bool ReadVideo(const RecordInfo& record, std::vector<unsigned char>& payload);
    // The same for the audio payload, which follows the video.
    bool ReadAudio(const RecordInfo& record, std::vector<unsigned char>& payload);
    // Up to `length` bytes from `offset` into the caller's buffer, in one
    // read (the records of a run one after another); the count read, -1 on
    // a failure.
    std::int64_t ReadBytes(std::int64_t offset, unsigned char* bytes, std::int64_t length);

private:
    bool Read(std::int64_t offset, unsigned char* bytes, std::int64_t length);
    bool ReadPayload(std::int64_t at, std::int64_t length, std::vector<unsigned char>& payload);
    void LearnHeader(const std::string& path);
    void FindFirstRecord(const std::string& path);
    // True, with m_next moved on, when the record's length
    // runs over a sound record that begins inside it.
    bool PassOverSwallower(const RecordInfo& record);
    // Whether the record of `header` at `at` is sound; fits: within the
    // limit and the file.
    bool Sound(const unsigned char* bytes, const FrameHeader& header, std::int64_t at,
               bool fits) const;
    // Moves m_next past a damaged record to the next sound one; false, with
    // the reason the run ends, when there is none.
    bool SkipDamage(const FrameHeader& header);
    // Reads `length` bytes, or up to the end of the file, from `offset`.
    bool Fill(std::int64_t offset, std::int64_t length);

    // Enough for a dozen 20 KB records, little next to the longest record.
    static constexpr std::int64_t kWindowBytes = 256 << 10;
    // Past records of this size, reading the payloads ahead with the headers
    // costs more than a read of the header alone.
    static constexpr std::int64_t kReadAheadRecordBytes = 16 << 10;

    SystemFile m_file;
    // Bytes read ahead from m_windowStart: small records' headers come from
    // memory, not from a system call each.
    std::vector<unsigned char> m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowLength = 0;
    // How much a read that fills the window takes: the window while the
    // records are small, the header alone once they are large.
    std::int64_t m_readAhead = kWindowBytes;
    bool m_headersOnly = false;
    std::int64_t m_size = 0;
    std::vector<std::int64_t> m_sectionOffsets;
    RecordTimeSpan m_timeSpan;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_skipped;
    std::int64_t m_first = -1;
    std::int64_t m_next = -1;
    RunEnd m_end = RunEnd::None;
    Mode m_mode;
    // A search for the next sound record already made: from, and its answer.
    std::pair<std::int64_t, std::int64_t> m_searched{-1, -1};
};

#endif
