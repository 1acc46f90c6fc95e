#include "LazyRecords.h"

#include <optional>
#include <utility>

namespace localplayer {

LazyRecords::LazyRecords(std::string path) : m_path(std::move(path)), m_index(m_path) {
    m_index.ReadHeadersOnly();
}

void LazyRecords::WalkUntil(const Enough& enough) {
    // One walk on this thread: the split walk's threads would hold the
    // records of their pieces until the walk reaches them, most of the run.
    while (!m_ended) {
        const auto r = m_index.Next();
        if (!r) {
            m_ended = true;
            break;
        }
        if (m_holding) {
            if (m_held.empty()) m_first = m_walked;
            m_held.push_back(*r);
        }
        if (enough(*r, m_walked++)) break;
    }
    // At reads on after the last record held, not where the walk stands.
    m_reader.reset();
}

void LazyRecords::Forget(std::size_t below) {
    while (!m_held.empty() && m_first < below) {
        m_held.pop_front();
        ++m_first;
    }
    if (m_held.empty()) {
        // At reads the run from its start again.
        m_first = below;
        m_reader.reset();
    }
}

bool LazyRecords::ReadOn() {
    if (!m_reader) {
        m_reader.emplace(m_path);
        m_reader->ReadHeadersOnly();
        m_readerEnded = !m_held.empty() && !m_reader->StartAt(m_held.back().End());
    }
    const auto r = m_readerEnded ? std::nullopt : m_reader->Next();
    if (!r) {
        m_readerEnded = true;
        return false;
    }
    m_held.push_back(*r);
    return true;
}

const RecordInfo* LazyRecords::At(std::size_t index) {
    if (index < m_first || (m_held.empty() && !m_reader)) {
        // Let go, or never held: read again from the start of the run.
        m_held.clear();
        m_first = 0;
        m_reader.reset();
    }
    while (index >= m_first + m_held.size()) {
        if (!ReadOn()) return nullptr;
        // Only the frame in hand is needed from here on.
        if (m_held.size() > 1 && m_first < index) {
            m_held.pop_front();
            ++m_first;
        }
    }
    Forget(index);
    return &m_held[index - m_first];
}

}  // namespace localplayer
