#include "PictureRecords.h"

#include <algorithm>

#include "reader/BaseFile_IO.h"
#include "reader/KeyFrameCache.h"
#include "reader/KeyFrameIndex.h"
#include "reader/KeyFrameLearner.h"
#include "reader/SplitRecordWalk.h"

namespace localplayer {
namespace {

// The picture at or after `wanted` once a key frame has passed.
bool IsPicture(const RecordInfo& r, bool afterKey, long long wanted) {
    return afterKey && r.videoLength > 0 && r.TimeMs() >= wanted;
}

// Where a piece of a walk split among threads may end: a picture when a key
// frame came before it.
SplitRecordWalk::MayEnd MayBePicture(std::optional<long long> wanted) {
    return [wanted](const RecordInfo& r) { return wanted && IsPicture(r, true, *wanted); };
}

// The last kept key frame whose video frames up to it all lie below `below`
// milliseconds after the first video frame.
const KeyFrameEntry* KeptBelow(const std::vector<KeyFrameEntry>& keys, long long below) {
    const auto after = std::partition_point(
        keys.begin(), keys.end(), [below](const auto& key) { return key.largestElapsed < below; });
    return after == keys.begin() ? nullptr : &*(after - 1);
}

// Whole seconds from the first video frame to the key frame the picture
// decodes from, as the frame stepper seeks to them.
long long SeekMs(const std::vector<RecordInfo>& records, long long firstMs) {
    const auto key = std::find_if(records.rbegin(), records.rend(),
                                  [](const RecordInfo& r) { return r.CountedKeyFrame(); });
    const long long elapsed = key->TimeMs() - firstMs;
    return elapsed > 0 ? elapsed / 1000 * 1000 : 0;
}

}  // namespace

PictureRecords::PictureRecords(const std::string& path, const std::string& cacheDirectory,
                               const OffsetOf& offsetOf) {
    RecordIndex index(path);
    index.ReadHeadersOnly();
    // The walk learns the seek index on the way, so that neither the seeks
    // to the picture nor the next run walk these records again.
    KeyFrameLearner learner(index);
    std::optional<long long> wanted;
    bool afterKey = false;
    const auto take = [&](const RecordInfo& r) {
        m_records.push_back(r);
        learner.Pass(r);
        afterKey = afterKey || r.CountedKeyFrame();
    };
    while (const auto r = index.Next()) {
        take(*r);
        if (!r->CountedVideo()) continue;
        const std::optional<long long> offset = offsetOf(r->TimeMs());
        if (offset) {
            wanted = r->TimeMs() + *offset;
            if (FromKeptKeyFrame(path, cacheDirectory, index, r->TimeMs(), *wanted)) return;
        }
        break;
    }
    // The rest of the run up to the picture, or all of it.
    const bool found = wanted && IsPicture(m_records.back(), afterKey, *wanted);
    if (!found) {
        SplitRecordWalk::Walk(path, index, MayBePicture(wanted), [&](const RecordInfo& r) {
            take(r);
            return !wanted || !IsPicture(r, afterKey, *wanted);
        });
    }
    Keep(learner, cacheDirectory, path);
    if (wanted && IsPicture(m_records.back(), afterKey, *wanted)) FromLearnedKeyFrame(learner);
}

// The records from the last key frame of the index that the seek to the
// picture passes, as a run through the kept index takes them: the frame
// stepper needs none before it, and the rest need not be held.
void PictureRecords::FromLearnedKeyFrame(const KeyFrameLearner& learner) {
    if (!learner.Learned()) return;
    const KeyFrameIndex::Saved saved = learner.Save();
    const KeyFrameEntry* kept = KeptBelow(saved.keys, SeekMs(m_records, saved.zeroPoint));
    if (kept == nullptr) return;
    const auto from = std::lower_bound(
        m_records.begin(), m_records.end(), kept->position,
        [](const RecordInfo& r, std::int64_t position) { return r.offset < position; });
    if (from == m_records.end() || from->offset != kept->position) return;
    m_records = std::vector<RecordInfo>(from, m_records.end());
    m_firstVideoMs = saved.zeroPoint;
}

// A kept index that reaches further stays.
void PictureRecords::Keep(const KeyFrameLearner& learner, const std::string& directory,
                          const std::string& path) const {
    if (learner.End() > m_keptEnd) learner.Keep(directory, path);
}

// The seek to the picture lands at the first key frame from the first video
// frame that reaches its second on: a kept key frame all of whose video
// frames up to it lie below that second is passed before the landing.
bool PictureRecords::FromKeptKeyFrame(const std::string& path, const std::string& directory,
                                      const RecordIndex& index, long long firstMs,
                                      long long wanted) {
    const std::vector<std::int64_t>& sections = index.SectionOffsets();
    // The seek index counts from the first section; with it elsewhere, the
    // walk from the first record decides.
    if (directory.empty() ||
        (!sections.empty() &&
         *std::min_element(sections.begin(), sections.end()) != index.FirstOffset())) {
        return false;
    }
    BaseFile_IO file;
    if (!file.Open(path.c_str())) return false;
    std::optional<KeyFrameIndex::Saved> saved = KeyFrameCache(directory, path).Load(file);
    if (!saved || saved->zeroPoint != firstMs) return false;
    const std::int64_t size = file.GetSize64();
    if (!KeyFrameLearner(*saved, size).Learning()) return false;
    m_keptEnd = saved->end;
    const std::vector<KeyFrameEntry>& keys = saved->keys;
    // A guess first, two seconds before the picture; then the key frame
    // below the second that the seek to the picture is known to take.
    long long below = (wanted - firstMs) / 1000 * 1000 - 2000;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const KeyFrameEntry* kept = KeptBelow(keys, below);
        if (kept == nullptr) return false;
        // What the run passes beyond the kept index's end is added to it.
        KeyFrameLearner learner(*saved, size);
        std::optional<std::vector<RecordInfo>> run =
            RunToPicture(path, kept->position, wanted, learner);
        if (!run) return false;
        below = SeekMs(*run, firstMs);
        if (kept->largestElapsed < below) {
            m_records = std::move(*run);
            m_firstVideoMs = firstMs;
            Keep(learner, directory, path);
            return true;
        }
    }
    return false;
}

std::optional<std::vector<RecordInfo>> PictureRecords::RunToPicture(const std::string& path,
                                                                    std::int64_t position,
                                                                    long long wanted,
                                                                    KeyFrameLearner& learner) {
    RecordIndex index(path);
    index.ReadHeadersOnly();
    if (!index.StartAt(position)) return std::nullopt;
    const std::optional<RecordInfo> key = index.Next();
    // A kept key frame that the run does not begin with is another file's.
    if (!key || key->offset != position || !key->CountedKeyFrame()) return std::nullopt;
    std::vector<RecordInfo> records{*key};
    learner.Pass(*key);
    bool found = IsPicture(*key, true, wanted);
    if (!found) {
        SplitRecordWalk::Walk(path, index, MayBePicture(wanted), [&](const RecordInfo& r) {
            records.push_back(r);
            learner.Pass(r);
            found = IsPicture(r, true, wanted);
            return !found;
        });
    }
    return found ? std::optional(std::move(records)) : std::nullopt;
}

}  // namespace localplayer
