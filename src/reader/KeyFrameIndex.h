// The key frames of one open recording, in file order from the first video
// frame, each with the largest elapsed time of any video frame up to it, and
// where the walk that found them stopped.
//
// A walk for a target lands on the first key frame at or after the first
// video frame that reaches the target: the first key frame whose largest
// elapsed time reaches it. Frame times that step backwards only keep the
// largest elapsed time from growing, so it never falls along the file and a
// binary search finds that frame. Targets beyond what is known resume the
// walk where it stopped. Recordings only grow at their end, so what lies
// before that place stays as it was learned; a file shorter than before is
// another file, and everything learned is dropped.
//
// The entries are held within a limit: when it is reached, every second
// entry goes and from then on only every second key frame is kept, and so
// on. A target whose landing may be a key frame no longer kept is then
// walked to from the kept one before it, so landings stay exact.
#ifndef LOCALPLAYER_READER_KEY_FRAME_INDEX_H
#define LOCALPLAYER_READER_KEY_FRAME_INDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct KeyFrameEntry {
    // Where the key frame's record begins.
    std::int64_t position;
    // The key frame's own elapsed milliseconds since the first video frame.
    std::int64_t elapsed;
    // The largest elapsed milliseconds of the video frames up to it.
    std::int64_t largestElapsed;
};

class KeyFrameIndex {
public:
    // 3 MiB: a key frame a second for 36 hours at one entry each.
    static constexpr std::size_t kDefaultLimitBytes = std::size_t{3} << 20;
    static constexpr std::size_t kEntryBytes = sizeof(KeyFrameEntry);

    // What a lookup tells the walk.
    struct Lookup {
        // The landing, when the index holds it.
        const KeyFrameEntry* landing = nullptr;
        // Else where a walk to it starts (a record's start) and the largest
        // elapsed time before the video frames from there on.
        std::int64_t from = 0;
        std::int64_t largest = 0;
        // The walk starts where the index ends, and adds what it passes.
        bool extends = false;
    };

    // Where the index ends, to tell whether it moved on meanwhile.
    struct Mark {
        std::uint64_t generation = 0;
        std::int64_t end = 0;
        std::int64_t endLargest = 0;
        bool operator==(const Mark&) const = default;
    };

    // Everything a walk learned, as the cache across runs keeps it.
    struct Saved {
        std::int64_t zeroPoint = 0;
        std::int64_t end = 0;
        std::int64_t endLargest = 0;
        std::uint64_t keysPassed = 0;
        std::uint64_t stride = 1;
        std::vector<KeyFrameEntry> keys;
    };

    void Reset() {
        m_keys.clear();
        m_known = false;
        m_fileSize = 0;
        m_zeroPoint = 0;
        m_end = 0;
        m_endLargest = 0;
        m_keysPassed = 0;
        m_stride = 1;
        ++m_generation;
    }

    // At least two entries.
    void SetLimitBytes(std::size_t bytes) {
        m_limit = std::max<std::size_t>(bytes / kEntryBytes, 2);
        while (m_keys.size() > m_limit) Thin();
    }
    std::size_t LimitEntries() const { return m_limit; }

    // Keeps what was learned only while the file is at least as long as then.
    void CheckFileSize(std::int64_t size) {
        if (size < m_fileSize || size < 0) Reset();
        m_fileSize = std::max<std::int64_t>(size, 0);
    }

    bool Known() const { return m_known; }
    // The first video frame's time in milliseconds; valid when Known().
    std::int64_t ZeroPoint() const { return m_zeroPoint; }

    // The first video frame: its time, and the position after its record.
    void Start(std::int64_t zeroPoint, std::int64_t position) {
        m_keys.clear();
        m_known = true;
        m_zeroPoint = zeroPoint;
        m_end = position;
        m_endLargest = 0;
        m_keysPassed = 0;
        m_stride = 1;
        ++m_generation;
    }

    // The landing for target (above 0), or where the walk to it starts.
    Lookup Find(std::int64_t target) const {
        // No key frame passed yet: the walk from the end is the whole walk.
        if (m_keys.empty()) return {nullptr, m_end, m_endLargest, true};
        const auto found = std::partition_point(
            m_keys.begin(), m_keys.end(),
            [target](const KeyFrameEntry& key) { return key.largestElapsed < target; });
        // Nothing was dropped before the first entry, nor between entries
        // while every key frame is kept.
        if (found != m_keys.end() && (m_stride == 1 || found == m_keys.begin())) {
            return {&*found, 0, 0, false};
        }
        // Key frames passed after the last entry cannot be the landing
        // while the walk's largest time stayed below the target.
        if (found == m_keys.end() && (m_stride == 1 || m_endLargest < target)) {
            return {nullptr, m_end, m_endLargest, true};
        }
        const KeyFrameEntry& before = *(found - 1);
        return {nullptr, before.position, before.largestElapsed, false};
    }

    // Where the walk stopped, after a video frame, and the largest elapsed
    // time up to there.
    std::int64_t End() const { return m_end; }
    std::int64_t EndLargest() const { return m_endLargest; }
    Mark Where() const { return {m_generation, m_end, m_endLargest}; }

    // The walk from End() passed a video frame and stands after it.
    void Passed(std::int64_t position, std::int64_t largestElapsed) {
        m_end = position;
        m_endLargest = largestElapsed;
    }
    // The frame just passed is a key frame.
    void AddKey(const KeyFrameEntry& key) {
        if (m_keysPassed++ % m_stride != 0) return;
        if (m_keys.size() >= m_limit) {
            Thin();
            // The key frame may be one that the wider spacing leaves out.
            if ((m_keysPassed - 1) % m_stride != 0) return;
        }
        // Grows by doubling up to the limit, never beyond it.
        if (m_keys.size() == m_keys.capacity()) {
            m_keys.reserve(std::min(m_limit, std::max<std::size_t>(16, m_keys.size() * 2)));
        }
        m_keys.push_back(key);
    }

    // Valid when Known().
    Saved Save() const {
        return {m_zeroPoint, m_end, m_endLargest, m_keysPassed, m_stride, m_keys};
    }
    // Takes what a walk of this file learned when it holds together, lies
    // within the file size last checked and reaches further than what is
    // known; false, changing nothing, otherwise.
    bool Adopt(Saved saved) {
        if (!Consistent(saved) || saved.end > m_fileSize) return false;
        if (m_known && saved.end <= m_end) return false;
        m_known = true;
        m_zeroPoint = saved.zeroPoint;
        m_end = saved.end;
        m_endLargest = saved.endLargest;
        m_keysPassed = saved.keysPassed;
        m_stride = saved.stride;
        m_keys = std::move(saved.keys);
        while (m_keys.size() > m_limit) Thin();
        ++m_generation;
        return true;
    }

    std::size_t Count() const { return m_keys.size(); }
    // 1 while every key frame is kept, else the spacing of those kept.
    std::uint64_t Stride() const { return m_stride; }

private:
    // As a walk leaves them: entry i the key frame numbered i * stride,
    // positions rising and before the end, largest times never falling.
    static bool Consistent(const Saved& saved) {
        constexpr std::uint64_t kLargestStride = std::uint64_t{1} << 40;
        if (saved.stride == 0 || saved.stride > kLargestStride ||
            (saved.stride & (saved.stride - 1)) != 0 || saved.end <= 0) {
            return false;
        }
        if (saved.keys.size() != (saved.keysPassed + saved.stride - 1) / saved.stride) return false;
        // The spacing widens only once the entries fill the limit.
        if (saved.stride > 1 && saved.keys.empty()) return false;
        std::int64_t position = -1;
        std::int64_t largest = 0;
        for (const KeyFrameEntry& key : saved.keys) {
            if (key.position <= position || key.largestElapsed < largest ||
                key.largestElapsed < key.elapsed) {
                return false;
            }
            position = key.position;
            largest = key.largestElapsed;
        }
        return position < saved.end && saved.endLargest >= largest;
    }

    // Entry i is the key frame numbered i * m_stride from the first one;
    // keeping the even entries doubles the spacing.
    void Thin() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_keys.size(); i += 2) m_keys[kept++] = m_keys[i];
        m_keys.resize(kept);
        m_stride *= 2;
    }

    std::vector<KeyFrameEntry> m_keys;
    std::size_t m_limit = kDefaultLimitBytes / kEntryBytes;
    bool m_known = false;
    std::int64_t m_fileSize = 0;
    std::int64_t m_zeroPoint = 0;
    std::int64_t m_end = 0;
    std::int64_t m_endLargest = 0;
    // Key frames passed since the first video frame, kept or not.
    std::uint64_t m_keysPassed = 0;
    std::uint64_t m_stride = 1;
    std::uint64_t m_generation = 0;
};

#endif
