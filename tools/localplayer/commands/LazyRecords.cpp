#include "LazyRecords.h"

#include <utility>

#include "reader/SplitRecordWalk.h"

namespace localplayer {

LazyRecords::LazyRecords(std::string path) : m_path(std::move(path)), m_index(m_path) {
    m_index.ReadHeadersOnly();
}

void LazyRecords::WalkUntil(const Enough& enough, const MayEnd& mayEnd) {
    // The records walked already come first, in order.
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (enough(m_records[i], i)) return;
    }
    if (m_ended) return;
    bool reached = false;
    SplitRecordWalk::Walk(m_path, m_index, mayEnd, [&](const RecordInfo& r) {
        m_records.push_back(r);
        reached = enough(r, m_records.size() - 1);
        return !reached;
    });
    // The split walk leaves its index anywhere: the run goes on after the
    // last record taken.
    m_ended = !reached || !m_index.StartAt(m_records.back().End());
}

const std::vector<RecordInfo>& LazyRecords::All() {
    WalkUntil([](const RecordInfo&, std::size_t) { return false; },
              [](const RecordInfo&) { return false; });
    return m_records;
}

const RecordInfo* LazyRecords::At(std::size_t index) {
    while (index >= m_records.size() && !m_ended) {
        const auto r = m_index.Next();
        if (!r) {
            m_ended = true;
            break;
        }
        m_records.push_back(*r);
    }
    return index < m_records.size() ? &m_records[index] : nullptr;
}

}  // namespace localplayer
