// Seeking by time: from the earliest section offset where a record begins
// (a damaged or reordered table may point anywhere), through a duplicate of
// the open file's handle, to the first key frame at or after the requested
// second counted from the first video frame. The main file moves once, at
// the end. The duplicate reads the file that is open even when its path has
// since been renamed, replaced or removed.
// The key frames a seek passes stay in an index, so that a later seek to a
// time already passed is a lookup, and one beyond it walks on from there.
#include <algorithm>
#include <limits>
#include <vector>

#include "frame/FrameHeader.h"
#include "reader/ZEB_FileStream.h"

namespace {

std::int64_t FrameMilliseconds(const FrameHeader& header) {
    return static_cast<std::int64_t>(header.timeSec) * 1000 + header.timeMs;
}

int WholeSeconds(std::int64_t milliseconds) {
    // A key frame stamped before the first video frame counts as its start.
    if (milliseconds < 0) return 0;
    const std::int64_t seconds = milliseconds / 1000;
    return seconds > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                     : static_cast<int>(seconds);
}

}  // namespace

bool ZEB_FileStream::SeekToSecond(int* seconds) {
    if (seconds == nullptr || m_sectionTable == nullptr) return false;
    const std::int64_t start = SeekStart();
    // A stream read to its end seeks back like any other.
    if (*seconds <= 0) {
        m_file.Reposition(start);
        *seconds = 0;
        return true;
    }

    BaseFile_IO scan;
    if (!scan.OpenDuplicate(m_file)) return false;
    const std::int64_t size = scan.GetSize64();
    m_keyFrames.CheckFileSize(size);
    // A failed size query leaves the handle failed; the walk takes a new one.
    if (size < 0 && !scan.OpenDuplicate(m_file)) return false;

    unsigned char head[FrameHeader::kSize];
    if (!m_keyFrames.Known()) {
        scan.Seek64(start, FILE_IO_BEGIN);
        if (!ScanNextVideoFrame(head, &scan)) return false;
        m_keyFrames.Start(FrameMilliseconds(FrameHeader::Decode(head)), scan.Tell64());
    }
    const std::int64_t target = static_cast<std::int64_t>(*seconds) * 1000;
    // The first video frame, at 0 ms, is below every target here.
    const KeyFrameEntry* landing = m_keyFrames.Find(target);
    if (landing == nullptr) landing = WalkToKeyFrame(target, head, scan);
    scan.Close();
    if (landing == nullptr) return false;
    const std::int64_t frameStart = landing->position;
    const std::int64_t elapsed = landing->elapsed;
    if (!m_file.Reposition(frameStart)) return false;
    *seconds = WholeSeconds(elapsed);
    return true;
}

// Walks on from where the index ends, adding the key frames it passes, up to
// the landing for target.
const KeyFrameEntry* ZEB_FileStream::WalkToKeyFrame(std::int64_t target, unsigned char* head,
                                                    BaseFile_IO& scan) {
    const std::int64_t zeroPoint = m_keyFrames.ZeroPoint();
    scan.Seek64(m_keyFrames.End(), FILE_IO_BEGIN);
    std::int64_t largest = m_keyFrames.EndLargest();
    for (;;) {
        if (!ScanNextVideoFrame(head, &scan)) return nullptr;
        const FrameHeader frame = FrameHeader::Decode(head);
        const std::int64_t elapsed = FrameMilliseconds(frame) - zeroPoint;
        largest = std::max(largest, elapsed);
        const std::int64_t after = scan.Tell64();
        if (frame.keyFrame == 1)
            m_keyFrames.AddKey({after - frame.RecordLength(), elapsed, largest});
        m_keyFrames.Passed(after, largest);
        if (frame.keyFrame == 1 && largest >= target) return m_keyFrames.Find(target);
    }
}

std::int64_t ZEB_FileStream::SeekStart() {
    if (m_seekStart >= 0) return m_seekStart;
    BaseFile_IO walk;
    bool certain = false;
    const std::int64_t start =
        walk.OpenDuplicate(m_file) ? FindSeekStart(walk, certain) : m_firstRecord;
    if (certain) m_seekStart = start;
    return start;
}

// Walks the records from the first one up to the earliest section offset
// that one of them starts at. certain: no later growth of the file can
// change the answer.
std::int64_t ZEB_FileStream::FindSeekStart(BaseFile_IO& file, bool& certain) {
    std::vector<std::int64_t> offsets;
    for (int i = 0; i < m_sectionCount; ++i) {
        const std::int64_t offset =
            SectionEntry::Decode(m_sectionTable + static_cast<std::size_t>(i) * SectionEntry::kSize)
                .fileOffset;
        // The header lies before the first record: no record starts in it.
        if (offset >= m_firstRecord) offsets.push_back(offset);
    }
    std::sort(offsets.begin(), offsets.end());
    certain = true;
    if (offsets.empty() || offsets.front() == m_firstRecord) return m_firstRecord;

    unsigned char head[FrameHeader::kSize];
    file.Seek64(m_firstRecord, FILE_IO_BEGIN);
    auto candidate = offsets.begin();
    for (std::int64_t at = m_firstRecord; at >= 0; at = file.Tell64()) {
        // Offsets the walk stepped over lie inside records.
        while (candidate != offsets.end() && *candidate < at) ++candidate;
        if (candidate == offsets.end()) return m_firstRecord;
        if (*candidate == at) return at;
        if (!PassRecord(head, file)) break;
    }
    certain = false;
    return m_firstRecord;
}
