// One opened recording, driven through the exported player interface only,
// as any host drives it.
#ifndef LOCALPLAYER_CLI_RECORDING_H
#define LOCALPLAYER_CLI_RECORDING_H

#include <string>
#include <vector>

#include "LocalPlayerInterface.h"
#include "check/RecordCheck.h"
#include "check/RecordingSummary.h"
#include "reader/RecordIndex.h"

namespace lpcli {

// The cause of a failed Open in words, for the given result code.
std::string OpenFailureCause(const std::string& path, int code);
// The video payload of a record of the file; throws MediaError naming
// `path` when it cannot be read.
std::vector<unsigned char> ReadVideoPayload(const std::string& path, const RecordInfo& r);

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

}  // namespace lpcli

#endif
