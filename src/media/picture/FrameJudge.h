// How the pictures of chosen frame records decode: FFmpeg's decoder, one
// thread and low delay, fed from the key frame at or before a record up to
// it, as the decoder library is fed. A picture is clean when every payload
// on the way decodes without damage; the decoder library drops the picture
// of a damaged payload and shows nothing new until the next key frame, so
// otherwise only FFmpeg's concealed picture is left, or none at all.
// Judging the records of a run in order decodes each payload once. FFmpeg's
// log is its host's to quieten. Used by one thread at a time.
#ifndef LOCALPLAYER_MEDIA_PICTURE_FRAME_JUDGE_H
#define LOCALPLAYER_MEDIA_PICTURE_FRAME_JUDGE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ChosenPicture.h"
#include "CodecProbe.h"
#include "FrameStepper.h"
#include "Picture.h"
#include "media/FfmpegHandles.h"
#include "reader/RecordIndex.h"

namespace localplayer {

class FrameJudge {
public:
    FrameJudge(const std::string& path, const FrameStepper& stepper);
    FrameJudge(const FrameJudge&) = delete;
    FrameJudge& operator=(const FrameJudge&) = delete;

    PictureOutcome Judge(std::size_t index);
    // FFmpeg's picture of the record judged last, as RGB; empty for None.
    Picture LastPicture() const;

private:
    // From a key frame on: nothing of the run before it counts.
    void Restart();
    // Decodes one payload; false when it gave no sound picture.
    bool DecodeRecord(std::size_t index, bool& gotPicture);

    const FrameStepper& m_stepper;
    RecordIndex m_index;  // reads the payloads
    std::optional<VideoCodec> m_codec;
    CodecPtr m_context;
    PacketPtr m_packet;
    FramePtr m_decoded;
    FramePtr m_picture;  // of the record judged last
    std::vector<unsigned char> m_payload;
    std::optional<std::size_t> m_at;  // the record decoded last
    bool m_clean = false;             // every payload from the key frame to m_at decoded cleanly
    PictureOutcome m_outcome = PictureOutcome::None;
};

}  // namespace localplayer

#endif
