#include "reader/KeyFrameLearner.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "reader/BaseFile_IO.h"
#include "reader/KeyFrameCache.h"

namespace {

// The stream's seeks start at the earliest section offset at or after the
// first record; when that is the first record, or there is none, its walk
// and the run begin at the same record.
bool SeeksFromFirstRecord(const RecordIndex& index) {
    std::vector<std::int64_t> offsets;
    for (const std::int64_t offset : index.SectionOffsets()) {
        if (offset >= index.FirstOffset()) offsets.push_back(offset);
    }
    return offsets.empty() ||
           *std::min_element(offsets.begin(), offsets.end()) == index.FirstOffset();
}

}  // namespace

KeyFrameLearner::KeyFrameLearner(const RecordIndex& index)
    : m_active(index.Located() && !index.Salvaged() && SeeksFromFirstRecord(index)) {
    m_index.CheckFileSize(index.FileSize());
}

KeyFrameLearner::KeyFrameLearner(KeyFrameIndex::Saved kept, std::int64_t fileSize) {
    m_index.CheckFileSize(fileSize);
    m_active = m_index.Adopt(std::move(kept));
    m_startEnd = m_index.End();
}

void KeyFrameLearner::Pass(const RecordInfo& r) {
    if (!m_active) return;
    if (!m_index.Known()) {
        // The first video frame is the zero point, and no key frame of the
        // index whatever it is.
        if (r.CountedVideo()) {
            m_index.Start(r.TimeMs(), r.End());
            m_following = true;
        }
        return;
    }
    if (!m_following) {
        // Records before the index's end are in it already; a run that steps
        // over that place (damage) cannot tell what the stream's walk adds.
        if (r.offset > m_index.End()) m_active = false;
        m_following = r.offset == m_index.End();
        if (!m_following) return;
    }
    if (!r.CountedVideo()) return;
    const std::int64_t elapsed = r.TimeMs() - m_index.ZeroPoint();
    const std::int64_t largest = std::max(m_index.EndLargest(), elapsed);
    if (r.keyFrame) m_index.AddKey({r.offset, elapsed, largest});
    m_index.Passed(r.End(), largest);
}

bool KeyFrameLearner::Keep(const std::string& directory, const std::string& path) const {
    if (directory.empty() || !Learned()) return false;
    BaseFile_IO file;
    if (!file.Open(path.c_str())) return false;
    return KeyFrameCache(directory, path).Save(file, m_index.Save());
}
