// The sound stage of an instance: turns audio payloads into samples and plays
// them through the system's sound, in time with the video's pacing. Only this
// stage touches the sound device. Called under the instance's lock.
#ifndef AUDIO_OUTPUT_H
#define AUDIO_OUTPUT_H

#include <cstdint>

class AudioOutput {
public:
    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The audio values of ZELO_SetAudioParam by meaning (see ZeloDecoder.h).
    void SetFormat(int codec, int sampleRate, int channels, int bitsPerSample);
    void SetEnabled(bool on);
    // 0 (silent) to 100 (as recorded).
    void SetVolume(int volume);
    // One frame record's audio payload, its time and the pacing speed.
    void Submit(const std::uint8_t* data, int length, std::int64_t frameMs, int speed);
    // Drops what is queued: the stream jumps.
    void Flush();
};

#endif
