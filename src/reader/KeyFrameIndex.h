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
//
// Every call but Landing needs the caller's lock. Landing takes none: one
// thread may call it while others change the index under that lock. The
// entries lie in storage that only SetLimitBytes replaces, appends publish
// their count, and every other change (thinning, a reset, an adoption)
// marks itself in a sequence count that Landing checks before and after.
#ifndef LOCALPLAYER_READER_KEY_FRAME_INDEX_H
#define LOCALPLAYER_READER_KEY_FRAME_INDEX_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Aligned for the atomic access of its fields on 32-bit hosts too.
struct alignas(8) KeyFrameEntry {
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

    // A landing the index holds, with the first video frame's time then.
    struct Held {
        KeyFrameEntry key;
        std::int64_t zeroPoint;
    };

    KeyFrameIndex() = default;
    KeyFrameIndex(const KeyFrameIndex&) = delete;
    KeyFrameIndex& operator=(const KeyFrameIndex&) = delete;
    // Not beside any other call on either: the other is left empty.
    KeyFrameIndex(KeyFrameIndex&& other) noexcept { *this = std::move(other); }
    KeyFrameIndex& operator=(KeyFrameIndex&& other) noexcept;

    void Reset();
    // At least two entries. Not beside Landing: it may move the entries.
    void SetLimitBytes(std::size_t bytes);
    std::size_t LimitEntries() const { return m_limit; }

    // Keeps what was learned only while the file is at least as long as
    // then; false when it dropped it.
    bool CheckFileSize(std::int64_t size);

    bool Known() const { return m_known.load(std::memory_order_relaxed); }
    // The first video frame's time in milliseconds; valid when Known().
    std::int64_t ZeroPoint() const { return m_zeroPoint.load(std::memory_order_relaxed); }

    // The first video frame: its time, and the position after its record.
    void Start(std::int64_t zeroPoint, std::int64_t position);

    // The landing for target (above 0), or where the walk to it starts.
    Lookup Find(std::int64_t target) const;
    // Without the lock: the landing for target (above 0) when the index
    // holds it and no change met the lookup; else none, and Find under the
    // lock tells.
    std::optional<Held> Landing(std::int64_t target) const;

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
    void AddKey(const KeyFrameEntry& key);

    // Valid when Known().
    Saved Save() const;
    // Takes what a walk of this file learned when it holds together, lies
    // within the file size last checked and reaches further than what is
    // known; false, changing nothing, otherwise.
    bool Adopt(Saved saved);

    std::size_t Count() const { return m_count.load(std::memory_order_relaxed); }
    // 1 while every key frame is kept, else the spacing of those kept.
    std::uint64_t Stride() const { return m_stride.load(std::memory_order_relaxed); }

private:
    // Marks a change that Landing must not see half done.
    class Change {
    public:
        explicit Change(std::atomic<std::uint64_t>& sequence);
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;
        ~Change();

    private:
        std::atomic<std::uint64_t>& m_sequence;
    };

    static bool Consistent(const Saved& saved);
    // Keeps the even ones of count entries in place; the number kept.
    static std::size_t KeepEven(KeyFrameEntry* keys, std::size_t count);
    void Thin();
    // Storage for m_limit entries, once.
    KeyFrameEntry* Storage();
    void Append(const KeyFrameEntry& key);

    // m_limit entries, of which m_count are valid.
    std::unique_ptr<KeyFrameEntry[]> m_storage;
    std::atomic<KeyFrameEntry*> m_keys{nullptr};
    std::atomic<std::size_t> m_count{0};
    // Odd while a change other than an append is under way.
    std::atomic<std::uint64_t> m_sequence{0};
    std::size_t m_limit = kDefaultLimitBytes / kEntryBytes;
    std::atomic<bool> m_known{false};
    std::int64_t m_fileSize = 0;
    std::atomic<std::int64_t> m_zeroPoint{0};
    std::int64_t m_end = 0;
    std::int64_t m_endLargest = 0;
    // Key frames passed since the first video frame, kept or not.
    std::uint64_t m_keysPassed = 0;
    std::atomic<std::uint64_t> m_stride{1};
    std::uint64_t m_generation = 0;
};

#endif
