// The system's sound device as the sound stage uses it: a queue of 16-bit
// interleaved samples that plays while not paused. Each platform has its own
// (SDL's audio on Linux, waveOut on Windows); AudioOutput keeps the timing.
#ifndef LOCALPLAYER_DECODER_SOUND_DEVICE_H
#define LOCALPLAYER_DECODER_SOUND_DEVICE_H

#include <cstdint>
#include <memory>

class SoundDevice {
public:
    // A device for rate Hz and channels interleaved channels, paused;
    // nothing when the system has no sound device for it.
    static std::unique_ptr<SoundDevice> Open(int rate, int channels);

    virtual ~SoundDevice() = default;
    virtual void Pause(bool paused) = 0;
    // Drops what is queued and not yet played.
    virtual void Clear() = 0;
    virtual std::uint32_t QueuedBytes() = 0;
    virtual bool Queue(const std::int16_t* samples, std::uint32_t bytes) = 0;
};

#endif
