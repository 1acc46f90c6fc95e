#include "reader/KeyFrameIndex.h"

#include <algorithm>
#include <utility>

namespace {

// The entries' fields are read by Landing while a writer may store them.
// A load that sees a store also sees the changed sequence count before it.
std::int64_t Load(const std::int64_t& field) {
    return std::atomic_ref<std::int64_t>(const_cast<std::int64_t&>(field))
        .load(std::memory_order_acquire);
}

void Store(std::int64_t& field, std::int64_t value) {
    std::atomic_ref<std::int64_t>(field).store(value, std::memory_order_release);
}

void Store(KeyFrameEntry& slot, const KeyFrameEntry& key) {
    Store(slot.position, key.position);
    Store(slot.elapsed, key.elapsed);
    Store(slot.largestElapsed, key.largestElapsed);
}

}  // namespace

KeyFrameIndex::Change::Change(std::atomic<std::uint64_t>& sequence) : m_sequence(sequence) {
    m_sequence.store(m_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

KeyFrameIndex::Change::~Change() {
    m_sequence.store(m_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

KeyFrameIndex& KeyFrameIndex::operator=(KeyFrameIndex&& other) noexcept {
    if (this == &other) return *this;
    m_storage = std::move(other.m_storage);
    m_keys.store(other.m_keys.exchange(nullptr));
    m_count.store(other.m_count.exchange(0));
    m_sequence.store(m_sequence.load() + 2);
    m_limit = other.m_limit;
    m_known.store(other.m_known.exchange(false));
    m_fileSize = std::exchange(other.m_fileSize, 0);
    m_zeroPoint.store(other.m_zeroPoint.exchange(0));
    m_end = std::exchange(other.m_end, 0);
    m_endLargest = std::exchange(other.m_endLargest, 0);
    m_keysPassed = std::exchange(other.m_keysPassed, 0);
    m_stride.store(other.m_stride.exchange(1));
    m_generation = other.m_generation++;
    return *this;
}

void KeyFrameIndex::Reset() {
    const Change change(m_sequence);
    m_count.store(0, std::memory_order_release);
    m_known.store(false, std::memory_order_release);
    m_fileSize = 0;
    m_zeroPoint.store(0, std::memory_order_release);
    m_end = 0;
    m_endLargest = 0;
    m_keysPassed = 0;
    m_stride.store(1, std::memory_order_release);
    ++m_generation;
}

void KeyFrameIndex::SetLimitBytes(std::size_t bytes) {
    const Change change(m_sequence);
    m_limit = std::max<std::size_t>(bytes / kEntryBytes, 2);
    while (Count() > m_limit) Thin();
    if (m_storage == nullptr) return;
    // The storage holds exactly the limit.
    auto storage = std::unique_ptr<KeyFrameEntry[]>(new KeyFrameEntry[m_limit]);
    std::copy(m_storage.get(), m_storage.get() + Count(), storage.get());
    m_keys.store(storage.get(), std::memory_order_release);
    m_storage = std::move(storage);
}

bool KeyFrameIndex::CheckFileSize(std::int64_t size) {
    const bool kept = size >= m_fileSize && size >= 0;
    if (!kept) Reset();
    m_fileSize = std::max<std::int64_t>(size, 0);
    return kept;
}

void KeyFrameIndex::Start(std::int64_t zeroPoint, std::int64_t position) {
    const Change change(m_sequence);
    m_count.store(0, std::memory_order_release);
    m_known.store(true, std::memory_order_release);
    m_zeroPoint.store(zeroPoint, std::memory_order_release);
    m_end = position;
    m_endLargest = 0;
    m_keysPassed = 0;
    m_stride.store(1, std::memory_order_release);
    ++m_generation;
}

KeyFrameIndex::Lookup KeyFrameIndex::Find(std::int64_t target) const {
    const std::size_t count = Count();
    // No key frame passed yet: the walk from the end is the whole walk.
    if (count == 0) return {nullptr, m_end, m_endLargest, true};
    const KeyFrameEntry* const keys = m_storage.get();
    const KeyFrameEntry* const found = std::partition_point(
        keys, keys + count,
        [target](const KeyFrameEntry& key) { return key.largestElapsed < target; });
    const std::uint64_t stride = Stride();
    // Nothing was dropped before the first entry, nor between entries
    // while every key frame is kept.
    if (found != keys + count && (stride == 1 || found == keys)) return {found, 0, 0, false};
    // Key frames passed after the last entry cannot be the landing
    // while the walk's largest time stayed below the target.
    if (found == keys + count && (stride == 1 || m_endLargest < target)) {
        return {nullptr, m_end, m_endLargest, true};
    }
    const KeyFrameEntry& before = *(found - 1);
    return {nullptr, before.position, before.largestElapsed, false};
}

std::optional<KeyFrameIndex::Held> KeyFrameIndex::Landing(std::int64_t target) const {
    const std::uint64_t sequence = m_sequence.load(std::memory_order_acquire);
    if (sequence % 2 != 0) return std::nullopt;
    const std::size_t count = m_count.load(std::memory_order_acquire);
    const KeyFrameEntry* const keys = m_keys.load(std::memory_order_acquire);
    std::optional<Held> held;
    if (count != 0 && keys != nullptr && m_known.load(std::memory_order_acquire)) {
        const KeyFrameEntry* const found = std::partition_point(
            keys, keys + count,
            [target](const KeyFrameEntry& key) { return Load(key.largestElapsed) < target; });
        const std::uint64_t stride = m_stride.load(std::memory_order_acquire);
        if (found != keys + count && (stride == 1 || found == keys)) {
            held = Held{{Load(found->position), Load(found->elapsed), Load(found->largestElapsed)},
                        m_zeroPoint.load(std::memory_order_acquire)};
        }
    }
    // After the acquiring loads: a store they saw shows here.
    if (m_sequence.load(std::memory_order_relaxed) != sequence) return std::nullopt;
    return held;
}

void KeyFrameIndex::AddKey(const KeyFrameEntry& key) {
    if (m_keysPassed++ % Stride() != 0) return;
    if (Count() >= m_limit) {
        {
            const Change change(m_sequence);
            Thin();
        }
        // The key frame may be one that the wider spacing leaves out.
        if ((m_keysPassed - 1) % Stride() != 0) return;
    }
    Append(key);
}

KeyFrameIndex::Saved KeyFrameIndex::Save() const {
    const KeyFrameEntry* const keys = m_storage.get();
    return {m_zeroPoint.load(std::memory_order_relaxed),
            m_end,
            m_endLargest,
            m_keysPassed,
            Stride(),
            keys != nullptr ? std::vector<KeyFrameEntry>(keys, keys + Count())
                            : std::vector<KeyFrameEntry>()};
}

bool KeyFrameIndex::Adopt(Saved saved) {
    if (!Consistent(saved) || saved.end > m_fileSize) return false;
    if (Known() && saved.end <= m_end) return false;
    while (saved.keys.size() > m_limit) {
        saved.keys.resize(KeepEven(saved.keys.data(), saved.keys.size()));
        saved.stride *= 2;
    }
    const Change change(m_sequence);
    m_count.store(0, std::memory_order_release);
    if (!saved.keys.empty()) {
        KeyFrameEntry* const keys = Storage();
        for (std::size_t i = 0; i < saved.keys.size(); ++i) Store(keys[i], saved.keys[i]);
    }
    m_count.store(saved.keys.size(), std::memory_order_release);
    m_known.store(true, std::memory_order_release);
    m_zeroPoint.store(saved.zeroPoint, std::memory_order_release);
    m_end = saved.end;
    m_endLargest = saved.endLargest;
    m_keysPassed = saved.keysPassed;
    m_stride.store(saved.stride, std::memory_order_release);
    ++m_generation;
    return true;
}

// As a walk leaves them: entry i the key frame numbered i * stride,
// positions rising and before the end, largest times never falling.
bool KeyFrameIndex::Consistent(const Saved& saved) {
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

std::size_t KeyFrameIndex::KeepEven(KeyFrameEntry* keys, std::size_t count) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; i += 2) Store(keys[kept++], keys[i]);
    return kept;
}

// Entry i is the key frame numbered i * stride from the first one; keeping
// the even entries doubles the spacing. The caller marks the change.
void KeyFrameIndex::Thin() {
    if (m_storage != nullptr) {
        m_count.store(KeepEven(m_storage.get(), Count()), std::memory_order_release);
    }
    m_stride.store(Stride() * 2, std::memory_order_release);
}

KeyFrameEntry* KeyFrameIndex::Storage() {
    if (m_storage == nullptr) {
        // Left unwritten: the pages are taken as the entries fill them.
        m_storage = std::unique_ptr<KeyFrameEntry[]>(new KeyFrameEntry[m_limit]);
        m_keys.store(m_storage.get(), std::memory_order_release);
    }
    return m_storage.get();
}

void KeyFrameIndex::Append(const KeyFrameEntry& key) {
    const std::size_t count = Count();
    Store(Storage()[count], key);
    m_count.store(count + 1, std::memory_order_release);
}
