// Keeps an export's audio in step with its pictures. Each record's audio
// payload starts at its record's time; where payloads hold more samples
// than the records' spacing, the samples that would overlap the next
// payload's (or run past the last picture) are left out, so that the sound
// never drifts more than a little ahead of the video. A shortfall is no
// business of this class: the encoder fills gaps with silence.
#ifndef LOCALPLAYER_MEDIA_EXPORT_AUDIO_TIMELINE_H
#define LOCALPLAYER_MEDIA_EXPORT_AUDIO_TIMELINE_H

namespace localplayer {

class AudioTimeline {
public:
    // `rate` samples a second; nothing is kept at or after `endMs`.
    AudioTimeline(int rate, long long endMs);

    // Which of a payload's samples to keep: `count` of them from `skip` on,
    // the first at `startMs` in the export.
    struct Kept {
        long long skip = 0;
        long long count = 0;
        long long startMs = 0;
    };
    Kept Place(long long startMs, long long samples);

    // The samples left out so far, in milliseconds.
    long long TrimmedMs() const;

private:
    long long m_rate;
    long long m_endSample;
    // How far ahead of a payload's own time the sound may run before its
    // overlap is cut: 40 ms, a picture at 25 per second.
    long long m_slack;
    bool m_any = false;
    long long m_heldEnd = 0;  // the sample after the last one kept
    long long m_trimmed = 0;
};

}  // namespace localplayer

#endif
