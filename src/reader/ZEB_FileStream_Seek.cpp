// Seeking by time: from the earliest section offset where a record begins
// (a damaged or reordered table may point anywhere), through a duplicate of
// the open file's handle, to the first key frame at or after the requested
// second counted from the first video frame. The main file moves once, at
// the end. The duplicate reads the file that is open even when its path has
// since been renamed, replaced or removed.
// The key frames a seek passes stay in an index, so that a later seek to a
// time already passed is a lookup, and one beyond it walks on from there.
// Another thread may extend the index meanwhile through a handle of its own;
// the index and where seeks start are shared under m_keyFrameLock, but for
// the index's lookup, which takes no lock. A seek that the index answers
// asks the system nothing; the first read after it confirms the landing.
#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "frame/FrameHeader.h"
#include "reader/KeyFrameCache.h"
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
    m_unconfirmed.reset();
    m_soundNext = -1;
    // A stream read to its end seeks back like any other.
    if (*seconds <= 0) {
        m_file.Reposition(SeekStart());
        *seconds = 0;
        return true;
    }

    // A landing the index holds costs no system call: the read that
    // follows, which reads the record anyway, confirms it.
    const std::optional<KeyFrameIndex::Held> held =
        m_keyFrames.Landing(std::int64_t{*seconds} * 1000);
    if (held.has_value() && m_file.Reposition(held->key.position)) {
        m_unconfirmed = Unconfirmed{*seconds, *held};
        *seconds = WholeSeconds(held->key.elapsed);
        return true;
    }
    const std::optional<KeyFrameEntry> landing = WalkedLanding(*seconds);
    if (!landing.has_value() || !m_file.Reposition(landing->position)) return false;
    *seconds = WholeSeconds(landing->elapsed);
    return true;
}

void ZEB_FileStream::ConfirmLanding() {
    const Unconfirmed landing = *m_unconfirmed;
    m_unconfirmed.reset();
    if (LandingHolds(landing)) {
        m_file.Reposition(landing.held.key.position);
        return;
    }
    // Another file now, or one cut shorter: what was learned goes, and the
    // walk finds the landing on the file as it is.
    {
        const std::lock_guard lock(m_keyFrameLock);
        m_keyFrames.Reset();
        m_seekStart = -1;
    }
    const std::optional<KeyFrameEntry> walked = WalkedLanding(landing.seconds);
    // Without a landing there, reading finds the end, as after a cut just
    // after the seek.
    if (!walked.has_value() || !m_file.Reposition(walked->position)) {
        m_file.Reposition(std::max<std::int64_t>(m_file.CurrentSize(), 0));
    }
}

// The record at the landing is the key frame that the index says, whole
// within the file, and nothing was cut off since the index learned it.
bool ZEB_FileStream::LandingHolds(const Unconfirmed& landing) {
    const std::int64_t size = m_file.CurrentSize();
    {
        const std::lock_guard lock(m_keyFrameLock);
        if (!CheckFileSize(size)) return false;
    }
    const KeyFrameEntry& key = landing.held.key;
    unsigned char bytes[FrameHeader::kSize];
    if (!m_file.Reposition(key.position) || !ReadExactly(bytes, FrameHeader::kSize)) return false;
    const FrameHeader header = FrameHeader::Decode(bytes);
    return header.keyFrame == 1 && header.videoLength >= MIN_COUNTED_VIDEO_FRAME &&
           FrameMilliseconds(header) - landing.held.zeroPoint == key.elapsed &&
           header.RecordLength() <= size - key.position &&
           RecordSound(m_file, key.position, header, bytes);
}

std::optional<KeyFrameEntry> ZEB_FileStream::WalkedLanding(int seconds) {
    BaseFile_IO scan;
    if (!scan.OpenDuplicate(m_file)) return std::nullopt;
    const std::int64_t size = scan.GetSize64();
    // A failed size query leaves the handle failed; the walk takes a new one.
    if (size < 0 && !scan.OpenDuplicate(m_file)) return std::nullopt;
    if (!m_seekReadCache) AdoptKeptKeyFrames(scan);
    RecordWalk walk(m_timeSpan, std::max(m_fileSize, size));
    std::optional<KeyFrameEntry> landing = FindLanding(seconds, size, scan, walk);
    m_fileSize = std::max(m_fileSize, walk.FileSize());
    return landing;
}

bool ZEB_FileStream::CheckFileSize(std::int64_t size) {
    if (m_keyFrames.CheckFileSize(size)) return true;
    m_seekStart = -1;
    return false;
}

std::optional<KeyFrameEntry> ZEB_FileStream::FindLanding(int seconds, std::int64_t size,
                                                         BaseFile_IO& scan, RecordWalk& walk) {
    const std::lock_guard lock(m_keyFrameLock);
    CheckFileSize(size);
    if (!m_keyFrames.Known() && !StartKeyFrames(scan, walk)) return std::nullopt;
    const std::int64_t target = static_cast<std::int64_t>(seconds) * 1000;
    // The first video frame, at 0 ms, is below every target here.
    const KeyFrameIndex::Lookup found = m_keyFrames.Find(target);
    if (found.landing != nullptr) return *found.landing;
    return WalkToKeyFrame(found, target, scan, walk);
}

bool ZEB_FileStream::StartKeyFrames(BaseFile_IO& scan, RecordWalk& walk) {
    if (!scan.Reposition(SeekStartOn(scan, walk))) return false;
    unsigned char head[FrameHeader::kSize];
    if (!walk.NextVideoFrame(head, scan)) return false;
    m_keyFrames.Start(FrameMilliseconds(FrameHeader::Decode(head)), scan.Tell64());
    return true;
}

// Walks from where the lookup said, up to the landing for target; a walk
// from where the index ends adds the key frames it passes.
std::optional<KeyFrameEntry> ZEB_FileStream::WalkToKeyFrame(const KeyFrameIndex::Lookup& from,
                                                            std::int64_t target, BaseFile_IO& scan,
                                                            RecordWalk& walk) {
    const std::int64_t zeroPoint = m_keyFrames.ZeroPoint();
    if (!scan.Reposition(from.from)) return std::nullopt;
    std::int64_t largest = from.largest;
    unsigned char head[FrameHeader::kSize];
    for (;;) {
        if (!walk.NextVideoFrame(head, scan)) return std::nullopt;
        const FrameHeader frame = FrameHeader::Decode(head);
        const std::int64_t elapsed = FrameMilliseconds(frame) - zeroPoint;
        largest = std::max(largest, elapsed);
        const std::int64_t after = scan.Tell64();
        const KeyFrameEntry key{after - frame.RecordLength(), elapsed, largest};
        if (from.extends) {
            if (frame.keyFrame == 1) m_keyFrames.AddKey(key);
            m_keyFrames.Passed(after, largest);
        }
        if (frame.keyFrame == 1 && largest >= target) return key;
    }
}

bool ZEB_FileStream::ExtendKeyFrames(int frames) {
    if (!m_indexFile.IsOpen()) return false;
    if (!m_cacheRead) LoadKeyFrames();
    RecordWalk walk(m_timeSpan, m_indexFile.GetSize64());
    KeyFrameIndex::Mark mark;
    std::int64_t zeroPoint = 0;
    {
        const std::lock_guard lock(m_keyFrameLock);
        if (!m_keyFrames.Known() && !StartKeyFrames(m_indexFile, walk)) return false;
        mark = m_keyFrames.Where();
        zeroPoint = m_keyFrames.ZeroPoint();
    }
    if (!m_indexFile.Reposition(mark.end)) return false;
    m_indexKeys.clear();
    std::int64_t largest = mark.endLargest;
    std::int64_t end = mark.end;
    unsigned char head[FrameHeader::kSize];
    bool more = true;
    for (int i = 0; i < frames && more; ++i) {
        more = walk.NextVideoFrame(head, m_indexFile);
        if (!more) break;
        const FrameHeader frame = FrameHeader::Decode(head);
        const std::int64_t elapsed = FrameMilliseconds(frame) - zeroPoint;
        largest = std::max(largest, elapsed);
        end = m_indexFile.Tell64();
        if (frame.keyFrame == 1)
            m_indexKeys.push_back({end - frame.RecordLength(), elapsed, largest});
    }
    const std::lock_guard lock(m_keyFrameLock);
    // A seek that walked on meanwhile learned the same and more.
    if (m_keyFrames.Where() == mark) {
        for (const KeyFrameEntry& key : m_indexKeys) m_keyFrames.AddKey(key);
        m_keyFrames.Passed(end, largest);
    }
    return more;
}

void ZEB_FileStream::UseKeyFrameCache(std::string directory) {
    m_cacheDirectory = std::move(directory);
    m_cacheRead = false;
    m_seekReadCache = false;
}

void ZEB_FileStream::AdoptKeptKeyFrames(BaseFile_IO& file) {
    m_seekReadCache = true;
    if (m_cacheDirectory.empty()) return;
    std::optional<KeyFrameIndex::Saved> saved = KeyFrameCache(m_cacheDirectory, m_path).Load(file);
    if (!saved.has_value()) return;
    const std::lock_guard lock(m_keyFrameLock);
    CheckFileSize(file.CurrentSize());
    m_keyFrames.Adopt(std::move(*saved));
}

void ZEB_FileStream::LoadKeyFrames() {
    m_cacheRead = true;
    if (m_cacheDirectory.empty()) return;
    std::optional<KeyFrameIndex::Saved> saved =
        KeyFrameCache(m_cacheDirectory, m_path).Load(m_indexFile);
    if (!saved.has_value()) return;
    const std::int64_t end = saved->end;
    const std::lock_guard lock(m_keyFrameLock);
    CheckFileSize(m_indexFile.CurrentSize());
    // A seek may have taken the same from the cache already.
    if (m_keyFrames.Adopt(std::move(*saved)) || m_keyFrames.End() == end) m_cacheEnd = end;
}

void ZEB_FileStream::SaveKeyFrames() {
    if (m_cacheDirectory.empty() || !m_indexFile.IsOpen()) return;
    KeyFrameIndex::Saved saved;
    {
        const std::lock_guard lock(m_keyFrameLock);
        if (!m_keyFrames.Known() || m_keyFrames.End() <= m_cacheEnd) return;
        saved = m_keyFrames.Save();
    }
    if (KeyFrameCache(m_cacheDirectory, m_path).Save(m_indexFile, saved)) m_cacheEnd = saved.end;
}

void ZEB_FileStream::SetKeyFrameLimit(std::size_t bytes) {
    const std::lock_guard lock(m_keyFrameLock);
    m_keyFrames.SetLimitBytes(bytes);
}

KeyFrameIndex::Mark ZEB_FileStream::KeyFramesLearned(std::size_t* count) {
    const std::lock_guard lock(m_keyFrameLock);
    if (count != nullptr) *count = m_keyFrames.Count();
    return m_keyFrames.Where();
}

std::int64_t ZEB_FileStream::SeekStart() {
    const std::lock_guard lock(m_keyFrameLock);
    if (m_seekStart >= 0) return m_seekStart;
    BaseFile_IO file;
    if (!file.OpenDuplicate(m_file)) return m_firstRecord;
    RecordWalk walk(m_timeSpan, m_fileSize);
    return SeekStartOn(file, walk);
}

std::int64_t ZEB_FileStream::SeekStartOn(BaseFile_IO& file, RecordWalk& walk) {
    if (m_seekStart >= 0) return m_seekStart;
    bool certain = false;
    const std::int64_t start = FindSeekStart(file, walk, certain);
    if (certain) m_seekStart = start;
    return start;
}

// Walks the records from the first one up to the earliest section offset
// that one of them starts at. certain: no later growth of the file can
// change the answer.
std::int64_t ZEB_FileStream::FindSeekStart(BaseFile_IO& file, RecordWalk& walk, bool& certain) {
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
        if (!walk.Pass(head, file)) break;
    }
    certain = false;
    return m_firstRecord;
}
