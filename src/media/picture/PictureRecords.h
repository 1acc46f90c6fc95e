// The records that the picture at one time needs, as the whole run of the
// recording holds them: from a key frame before the picture on, when the
// seek index kept across runs names one that the seek to the picture cannot
// land before, else from the first record; up to the picture itself, as
// nothing after it plays a part in taking it. The whole run when no picture
// reaches the time, so that what says so names the last one. The seek index
// that the walk passes is kept across runs, for the seeks to the picture and
// for the next run.
#ifndef LOCALPLAYER_MEDIA_PICTURE_PICTURE_RECORDS_H
#define LOCALPLAYER_MEDIA_PICTURE_PICTURE_RECORDS_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reader/KeyFrameLearner.h"
#include "reader/RecordIndex.h"

namespace localplayer {

class PictureRecords {
public:
    // The milliseconds after the first video frame, at `firstMs`, that the
    // picture is asked for at; nothing when the time does not read.
    using OffsetOf = std::function<std::optional<long long>(long long firstMs)>;

    // `cacheDirectory`: where the seek indexes are kept across runs (empty:
    // nowhere).
    PictureRecords(const std::string& path, const std::string& cacheDirectory,
                   const OffsetOf& offsetOf);

    std::vector<RecordInfo>& Records() { return m_records; }
    // Set when the records begin after the first video frame: its time.
    std::optional<long long> FirstVideoMs() const { return m_firstVideoMs; }

private:
    bool FromKeptKeyFrame(const std::string& path, const std::string& cacheDirectory,
                          const RecordIndex& index, long long firstMs, long long wanted);
    // The records from the key frame at `position` up to the picture, each
    // passed to `learner`; nothing when the run ends before it.
    static std::optional<std::vector<RecordInfo>> RunToPicture(const std::string& path,
                                                               std::int64_t position,
                                                               long long wanted,
                                                               KeyFrameLearner& learner);
    void FromLearnedKeyFrame(const KeyFrameLearner& learner);
    // Keeps what the walk learned of the seek index in the cache.
    void Keep(const KeyFrameLearner& learner, const std::string& directory,
              const std::string& path) const;

    std::vector<RecordInfo> m_records;
    std::optional<long long> m_firstVideoMs;
    // Where the index kept by an earlier run ends.
    std::int64_t m_keptEnd = 0;
};

}  // namespace localplayer

#endif
