// The sound stage of an instance: turns audio payloads into samples and plays
// them through the system's sound (a SoundDevice per instance: SDL's audio on
// Linux, waveOut on Windows), in time with the video's pacing. Only this stage touches the sound
// device. The device opens when the first audio frame arrives while sound is on; without a sound
// device the instance stays silent and nothing fails.
//
// Sound plays at normal speed only: at faster and slower speeds payloads are
// dropped, not played at another pace. The queue holds at most kMaxAheadMs
// of sound; when a payload would take it further (a burst after a stall),
// what is queued is dropped, so that sound never trails the picture by more.
// A seek, a time jump, a change of speed and sound off drop the queued sound.
//
// Called under the instance's lock. No call blocks for long: the device's
// queue takes the samples and the system plays them.
#ifndef LOCALPLAYER_DECODER_AUDIO_OUTPUT_H
#define LOCALPLAYER_DECODER_AUDIO_OUTPUT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "AudioDecoder.h"
#include "SampleFormat.h"
#include "SoundDevice.h"

class AudioOutput {
public:
    static constexpr int kMaxVolume = 100;
    static constexpr int kMaxAheadMs = 200;

    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The audio values of ZELO_SetAudioParam by meaning (see ZeloDecoder.h);
    // a format that cannot be played stays silent.
    void SetFormat(int codec, int sampleRate, int channels, int bitsPerSample);
    void SetEnabled(bool on);
    // 0 (silent) to kMaxVolume (as recorded); scales the amplitude linearly.
    void SetVolume(int volume);
    // One audio payload of the frame at frameMs, sent at the given speed
    // (0 normal, as ZELO_SetSpeed takes it).
    void Submit(const std::uint8_t* data, int length, std::int64_t frameMs, int speed);
    // Drops the sound queued and not yet played: the stream jumps.
    void Flush();

private:
    bool Audible(int speed) const;
    void FollowTime(std::int64_t frameMs);
    bool EnsureDevice();
    bool OpenDevice();
    void CloseDevice();
    void Queue(const std::vector<std::int16_t>& samples);
    std::uint32_t BytesFor(int ms) const;

    // Payloads of an instance given no audio values are as undescribed ones.
    std::optional<SampleFormat> m_format = SampleFormat::FromParams(0, 0, 0, 0);
    bool m_enabled = false;
    int m_volume = kMaxVolume;
    AudioDecoder m_decoder;
    std::vector<std::int16_t> m_samples;
    // None while no device is open.
    std::unique_ptr<SoundDevice> m_device;
    bool m_deviceFailed = false;
    bool m_playing = false;
    bool m_queued = false;
    std::optional<std::int64_t> m_lastMs{};
};

#endif
