// The Windows waveform audio API (waveOut) as the sound device: each queued
// run of samples is a buffer of its own handed to the device, taken back once
// played. What is queued is what was written less the device's position.
#ifndef LOCALPLAYER_DECODER_WAVE_OUT_DEVICE_H
#define LOCALPLAYER_DECODER_WAVE_OUT_DEVICE_H

#include "SoundDevice.h"

#include <windows.h>

#include <mmsystem.h>

#include <deque>
#include <vector>

class WaveOutDevice final : public SoundDevice {
public:
    WaveOutDevice(HWAVEOUT device, int bytesPerFrame);
    ~WaveOutDevice() override;
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    void Pause(bool paused) override;
    void Clear() override;
    std::uint32_t QueuedBytes() override;
    bool Queue(const std::int16_t* samples, std::uint32_t bytes) override;

private:
    struct Buffer {
        WAVEHDR header{};
        std::vector<std::int16_t> samples;
    };

    // Takes back the buffers that the device has played.
    void Reap();
    std::uint32_t PlayedBytes();

    HWAVEOUT m_device;
    std::uint32_t m_bytesPerFrame;
    std::deque<Buffer> m_buffers;
    // Bytes written since the device's position last went back to zero.
    std::uint64_t m_written = 0;
};

#endif
