#include "reader/SplitRecordWalk.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One piece of the run, walked on its own thread.
struct Piece {
    std::int64_t start = 0;
    // Its first record, -1 when none follows its start; set before the walk.
    std::promise<std::int64_t> first;
    std::shared_future<std::int64_t> firstKnown = first.get_future().share();
    std::vector<RecordInfo> records;
    // Set when the walk stopped at a record of the next piece, not taken:
    // where that record starts.
    std::optional<std::int64_t> reached;
    // The run ended within the piece.
    bool ended = false;
    std::thread thread;
};

// Records a piece makes room for at once: 14 MB.
constexpr double kMostReserved = 1 << 18;

class Pieces {
public:
    // `bytesPerRecord`: what the records so far took on average.
    Pieces(const std::string& path, std::int64_t from, std::int64_t size, double bytesPerRecord,
           const WalkPieces& limits, const SplitRecordWalk::MayEnd& mayEnd)
        : m_mayEnd(mayEnd) {
        const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
        const auto count = static_cast<unsigned>(
            std::min<std::int64_t>(std::min(threads, limits.most),
                                   (size - from) / std::max<std::int64_t>(limits.shortest, 1)));
        for (unsigned i = 1; i < count; ++i) {
            auto piece = std::make_unique<Piece>();
            piece->start = from + (size - from) / count * i;
            // Room for the piece's records from this thread: memory that the
            // walking threads' own arenas would keep after the walk.
            const double expected = static_cast<double>(size - from) / count / bytesPerRecord;
            piece->records.reserve(static_cast<std::size_t>(
                std::min(expected * 1.1, static_cast<double>(kMostReserved))));
            m_pieces.push_back(std::move(piece));
        }
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            try {
                m_pieces[i]->thread = std::thread([this, &path, i] { WalkPiece(path, i); });
            } catch (const std::system_error&) {
                // No thread for it: the walks before it go on over its part.
                for (; i < m_pieces.size(); ++i) m_pieces[i]->first.set_value(-1);
            }
        }
    }
    ~Pieces() {
        m_stop = true;
        for (const auto& piece : m_pieces) {
            if (piece->thread.joinable()) piece->thread.join();
        }
    }
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;

    std::size_t Count() const { return m_pieces.size(); }
    std::int64_t FirstOf(std::size_t i) const { return m_pieces[i]->firstKnown.get(); }
    // The piece once its walk is done.
    const Piece& Done(std::size_t i) {
        Piece& piece = *m_pieces[i];
        piece.thread.join();
        return piece;
    }

private:
    void WalkPiece(const std::string& path, std::size_t i) {
        Piece& piece = *m_pieces[i];
        RecordIndex index(path);
        index.ReadHeadersOnly();
        const bool found = index.StartAfter(piece.start - 1);
        std::optional<RecordInfo> r = found ? index.Next() : std::nullopt;
        piece.first.set_value(r ? r->offset : -1);
        if (!r) return;
        // The next piece's first record: the place this walk ends.
        const std::int64_t end = i + 1 < m_pieces.size() ? m_pieces[i + 1]->firstKnown.get() : -1;
        for (; r; r = index.Next()) {
            if (end >= 0 && r->offset >= end) {
                piece.reached = r->offset;
                return;
            }
            // A later piece than one whose walk may end is walked in vain.
            if (m_stop || m_endBefore.load() < piece.start) return;
            piece.records.push_back(*r);
            if (m_mayEnd(*r)) {
                std::int64_t before = m_endBefore.load();
                while (r->offset < before &&
                       !m_endBefore.compare_exchange_weak(before, r->offset)) {
                }
                return;
            }
        }
        piece.ended = true;
    }

    const SplitRecordWalk::MayEnd& m_mayEnd;
    std::vector<std::unique_ptr<Piece>> m_pieces;
    std::atomic<bool> m_stop{false};
    // Where the first record that a walk may end at starts, as far as known.
    std::atomic<std::int64_t> m_endBefore{std::numeric_limits<std::int64_t>::max()};
};

}  // namespace

std::size_t SplitRecordWalk::Walk(const std::string& path, RecordIndex& index, const MayEnd& mayEnd,
                                  const Each& each, const WalkPieces& limits) {
    const std::int64_t start = index.EndOffset();
    // At least one record, for the records' size.
    std::int64_t walked = 0;
    do {
        const auto r = index.Next();
        if (!r || !each(*r)) return 0;
        ++walked;
    } while (index.EndOffset() < start + limits.walkedAlone);
    Pieces pieces(path, index.EndOffset(), index.FileSize(),
                  static_cast<double>(index.EndOffset() - start) / static_cast<double>(walked),
                  limits, mayEnd);
    std::size_t next = 0;
    std::size_t joined = 0;
    while (const auto r = index.Next()) {
        // Pieces whose first record the run passed over began on no record
        // of it; those without one hold none.
        while (next < pieces.Count() &&
               (pieces.FirstOf(next) < 0 || r->offset > pieces.FirstOf(next))) {
            ++next;
        }
        if (next == pieces.Count() || r->offset != pieces.FirstOf(next)) {
            if (!each(*r)) return joined;
            continue;
        }
        const Piece& piece = pieces.Done(next++);
        if (piece.records.empty() && !piece.reached && !piece.ended) {
            // Stopped before it took a record: the run goes on here.
            if (!each(*r)) return joined;
            continue;
        }
        ++joined;
        for (const RecordInfo& record : piece.records) {
            if (!each(record)) return joined;
        }
        if (piece.ended) return joined;
        // From the record the piece stopped at, or after the last it took.
        if (!index.StartAt(piece.reached ? *piece.reached : piece.records.back().End())) {
            return joined;
        }
    }
    return joined;
}
