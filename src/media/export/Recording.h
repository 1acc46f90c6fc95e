// One opened recording, driven through the exported player interface only,
// as any host drives it.
#ifndef LOCALPLAYER_MEDIA_EXPORT_RECORDING_H
#define LOCALPLAYER_MEDIA_EXPORT_RECORDING_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LocalPlayerInterface.h"
#include "MediaError.h"
#include "check/RecordCheck.h"
#include "check/RecordingSummary.h"
#include "reader/RecordIndex.h"

namespace localplayer {

// The cause of a failed Open in words, for the given result code.
std::string OpenFailureCause(const std::string& path, int code);
// The video payload of a record of the file; throws MediaError naming
// `path` when it cannot be read.
std::vector<unsigned char> ReadVideoPayload(const std::string& path, const RecordInfo& r);

// A readable file whose description (header, chunks, section table) does
// not make it a recording of its format: salvage may still find its records.
class UnreadableDescription : public MediaError {
public:
    UnreadableDescription(const std::string& path, const std::string& cause)
        : MediaError(path, cause, MediaFailure::NotOpened), m_cause(cause) {}
    const std::string& Cause() const { return m_cause; }

private:
    std::string m_cause;
};

// What a recording without its description says of itself: its path, its
// format, and the span its records' own times cover, so that times of the
// day and dates resolve against it.
RecordingSummary SalvagedSummary(const std::string& path, const std::vector<RecordInfo>& records);
// The same from a salvage walk of the file, which `records` counts; throws
// Cancelled when `cancelled` says so on the way.
RecordingSummary SalvagedSummary(const std::string& path, std::size_t& records,
                                 const std::function<bool()>& cancelled);

class Recording;
// Opens `path` for a command that takes --salvage: nothing when salvage is
// asked and the description does not read, else the recording; throws as
// Recording does, naming --salvage where it may recover the frames. With
// salvage the records come from RecordIndex's salvage scan either way.
std::unique_ptr<Recording> OpenUnlessSalvaged(const std::string& path, bool salvage);

class Recording {
public:
    // Throws MediaError when the player cannot open the file, or when the
    // file's first bytes say it is of the other format.
    explicit Recording(const std::string& path);

    const std::string& Path() const { return m_path; }
    LocalPlayerInterface& Player() { return m_player; }
    bool Indexed() const { return FormatOf(m_path) == "kt7"; }

    // Times and sections; needs no decoder instance.
    RecordingSummary Describe();
    // Video and audio descriptions; the player hands them out only with a
    // decoder instance, so this makes one.
    void ReadDescriptions(RecordingSummary& summary);
    // Moves to the first key frame at or after `seconds`; throws when there
    // is none.
    void SeekTo(long seconds);

private:
    std::string m_path;
    LocalPlayerInterface m_player;
};

}  // namespace localplayer

#endif
