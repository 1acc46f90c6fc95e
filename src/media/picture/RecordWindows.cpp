/*
 * Keeps parts of a recording's run of records in memory and fills the gaps from the file on
 * demand. Each window is a deque under the number of its first record; operator[] goes through
 * Reach, which finds the window or has ReadOn, ReadFromPlace or ReadFromStart extend or create
 * one. AtOrAfter turns a file offset into a record number over the same windows. The code relies
 * on windows being non-empty, not overlapping and rising in offset as in number. Asking for a
 * record can change m_windows even through a const object.
 */
#include "RecordWindows.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "PictureError.h"

namespace localplayer {
namespace {

// Each read of the file goes on this far past the record asked for: single
// frames ask for one record after another.
constexpr std::size_t kReadAhead = 256;

}  // namespace

// With no path there is nothing to read from: the empty m_path makes Release and Trim keep the
// records, and ReadOn and ReadFromStart throw.
RecordWindows::RecordWindows(std::vector<RecordInfo> records) : m_count(records.size()) {
    if (!records.empty())
        m_windows.emplace(0, std::deque<RecordInfo>(records.begin(), records.end()));
}

RecordWindows::RecordWindows(std::string path, std::size_t count)
    : m_path(std::move(path)), m_count(count) {}

void RecordWindows::Add(std::size_t first, std::vector<RecordInfo> records) {
    if (records.empty()) return;
    m_windows.emplace(first, std::deque<RecordInfo>(records.begin(), records.end()));
}

void RecordWindows::Release(std::size_t below) {
    if (m_path.empty()) return;
    for (auto it = m_windows.begin(); it != m_windows.end() && it->first < below;) {
        it = it->first + it->second.size() <= below ? m_windows.erase(it) : std::next(it);
    }
}

void RecordWindows::Trim(std::size_t below) {
    if (m_path.empty()) return;
    Release(below);
    const auto window = m_windows.begin();
    // After Release only the first window can still straddle `below`. It moves to a new key, since
    // the key is its first number: records 100 to 149 trimmed at 120 lose 20 and then stand under
    // 120.
    if (window == m_windows.end() || window->first >= below) return;
    std::deque<RecordInfo> rest = std::move(window->second);
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(below - window->first));
    m_windows.erase(window);
    m_windows.emplace(below, std::move(rest));
}

const RecordInfo& RecordWindows::operator[](std::size_t index) const {
    if (index >= m_count) Lost("record " + std::to_string(index + 1) + " lies past the run");
    const auto window = Reach(index);
    return window->second[index - window->first];
}

RecordWindows::Windows::iterator RecordWindows::Reach(std::size_t index) const {
    auto after = m_windows.upper_bound(index);
    const auto window = after == m_windows.begin() ? m_windows.end() : std::prev(after);
    const bool held = window != m_windows.end() && index < window->first + window->second.size();
    const auto place = PlaceOf(index);
    if (!held && place != m_places.end()) {
        // From the window before where it reaches the place; else from the place.
        if (window != m_windows.end() && window->first + window->second.size() >= place->number) {
            ReadOn(window, index);
            return window;
        }
        // With records held up to 99, a place at 200 and record 210 asked for, a new window starts
        // at 200 and records 100 to 199 stay unread.
        return ReadFromPlace(*place, index);
    }
    if (window == m_windows.end()) return ReadFromStart(index);
    if (!held) ReadOn(window, index);
    return window;
}

std::vector<RecordWindows::Place>::const_iterator RecordWindows::PlaceOf(std::size_t index) const {
    const auto after = std::upper_bound(m_places.begin(), m_places.end(), index,
                                        [](std::size_t i, const Place& p) { return i < p.number; });
    return after == m_places.begin() ? m_places.end() : std::prev(after);
}

RecordWindows::Windows::iterator RecordWindows::ReadFromPlace(const Place& start,
                                                              std::size_t index) const {
    const Place* place = &start;
    const auto after = m_windows.upper_bound(index);
    const std::size_t limit = after == m_windows.end() ? m_count : after->first;
    RecordIndex reader(m_path);
    std::deque<RecordInfo> records;
    if (!reader.StartAt(place->offset)) Lost("the run no longer reaches its records");
    // From a place at 50, asking for record 60 reads 50 to 316, or fewer when the next window or
    // the end of the run comes first, so that no record is held twice.
    while (place->number + records.size() < std::min(limit, index + 1 + kReadAhead)) {
        const auto r = reader.Next();
        // The first record must start right at the place, or the numbers given to it and those
        // after it would be wrong.
        if (!r || (records.empty() && r->offset != place->offset)) {
            Lost("the run ends before record " + std::to_string(index + 1));
        }
        records.push_back(*r);
    }
    return m_windows.emplace(place->number, std::move(records)).first;
}

std::size_t RecordWindows::AtOrAfterPlace(std::int64_t offset) const {
    const auto place =
        std::upper_bound(m_places.begin(), m_places.end(), offset,
                         [](std::int64_t o, const Place& p) { return o < p.offset; });
    // A seek that lands on a place needs no read; otherwise the walk starts at the last place
    // before the offset, or at record 0, and reads on through operator[].
    if (place != m_places.begin() && std::prev(place)->offset == offset) {
        return std::prev(place)->number;
    }
    for (std::size_t i = place == m_places.begin() ? 0 : std::prev(place)->number; i < m_count;
         ++i) {
        if ((*this)[i].offset >= offset) return i;
    }
    return m_count;
}

void RecordWindows::ReadOn(Windows::iterator window, std::size_t index) const {
    if (m_path.empty()) Lost("record " + std::to_string(index + 1) + " is not held");
    const auto after = std::next(window);
    const std::size_t limit = after == m_windows.end() ? m_count : after->first;
    std::deque<RecordInfo>& records = window->second;
    RecordIndex reader(m_path);
    // Reading starts again at the last record held; it must turn up at the same offset before
    // those after it get their numbers, and it is not added twice.
    const std::int64_t from = records.back().offset;
    const auto again = reader.StartAt(from) ? reader.Next() : std::nullopt;
    if (!again || again->offset != from) Lost("the run no longer reaches its records");
    // With records 0 to 99 held, 150 asked for and the next window at 300, this gives 300: the gap
    // closes, and the two windows stay separate.
    const std::size_t until = std::min(limit, index + 1 + kReadAhead);
    while (window->first + records.size() < until) {
        const auto r = reader.Next();
        if (!r) Lost("the run ends before record " + std::to_string(index + 1));
        records.push_back(*r);
    }
}

RecordWindows::Windows::iterator RecordWindows::ReadFromStart(std::size_t index) const {
    if (m_path.empty()) Lost("record " + std::to_string(index + 1) + " is not held");
    // Reach comes here only when no window starts at or before `index`, so the limit lies past it
    // and key 0 is free.
    const std::size_t limit = m_windows.empty() ? m_count : m_windows.begin()->first;
    std::deque<RecordInfo> records;
    RecordIndex reader(m_path);
    while (records.size() < std::min(limit, index + 1 + kReadAhead)) {
        const auto r = reader.Next();
        if (!r) Lost("the run ends before record " + std::to_string(index + 1));
        records.push_back(*r);
    }
    return m_windows.emplace(0, std::move(records)).first;
}

RecordWindows::Windows::iterator RecordWindows::ReadBefore(Windows::iterator window,
                                                           std::int64_t offset) const {
    const std::size_t floor = window == m_windows.begin()
                                  ? 0
                                  : std::prev(window)->first + std::prev(window)->second.size();
    const std::int64_t front = window->second.front().offset;
    RecordIndex reader(m_path);
    if (!reader.StartAt(offset)) Lost("the run no longer reaches its records");
    std::vector<RecordInfo> before;
    for (auto r = reader.Next(); r && r->offset != front; r = reader.Next()) {
        // Numbers come from counting: 30 records read before a window at 500 put its new start at
        // 470. Passing the window's front offset, or reading more records than fit after the
        // previous window, means the run from `offset` does not lead to it.
        if (r->offset > front || before.size() >= window->first - floor) {
            Lost("the run from a key frame does not meet the records after it");
        }
        before.push_back(*r);
    }
    const std::size_t first = window->first - before.size();
    std::deque<RecordInfo> records = std::move(window->second);
    records.insert(records.begin(), before.begin(), before.end());
    m_windows.erase(window);
    return m_windows.emplace(first, std::move(records)).first;
}

std::size_t RecordWindows::AtOrAfter(std::int64_t offset) const {
    if (!m_places.empty()) return AtOrAfterPlace(offset);
    const auto window = std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& w) {
        return w.second.back().offset >= offset;
    });
    if (window == m_windows.end()) {
        // Past every record held: the run from the last one decides.
        for (std::size_t i = m_windows.empty()
                                 ? 0
                                 : m_windows.rbegin()->first + m_windows.rbegin()->second.size();
             i < m_count; ++i) {
            if ((*this)[i].offset >= offset) return i;
        }
        return m_count;
    }
    // An offset ahead of the window's front falls in the gap before it, so those records are read
    // first; with no path the window is searched as it is.
    const auto held = window->second.front().offset <= offset || m_path.empty()
                          ? window
                          : ReadBefore(window, offset);
    const auto& records = held->second;
    const auto at =
        std::lower_bound(records.begin(), records.end(), offset,
                         [](const RecordInfo& r, std::int64_t o) { return r.offset < o; });
    return held->first + static_cast<std::size_t>(at - records.begin());
}

void RecordWindows::Visit(const std::function<bool(const RecordInfo&)>& visit) const {
    // Passes over gaps and reads nothing. `visit` must not ask for records not held, as that could
    // grow the deque being walked.
    for (const auto& [first, records] : m_windows) {
        for (const RecordInfo& r : records) {
            if (!visit(r)) return;
        }
    }
}

void RecordWindows::Lost(const std::string& what) const {
    throw PictureError(m_path, "cannot read the records a picture needs: " + what);
}

}  // namespace localplayer
