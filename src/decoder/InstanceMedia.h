// What an instance does with its frames beyond keeping time: decode, show,
// snapshot, zoom and sound. The build picks one kind: FfmpegMedia decodes
// with FFmpeg and shows through Xlib, StandinMedia only keeps the values.
// An instance calls its media under its own lock, from one thread at a time.
#ifndef LOCALPLAYER_DECODER_INSTANCE_MEDIA_H
#define LOCALPLAYER_DECODER_INSTANCE_MEDIA_H

#include "ZeloDecoder.h"

#include <cstdint>
#include <memory>

// The audio values of ZELO_SetAudioParam, by meaning (see ZeloDecoder.h).
struct AudioFormat {
    int codec = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
};

class InstanceMedia {
public:
    static std::unique_ptr<InstanceMedia> Create(int encoderType, int videoFormat);

    virtual ~InstanceMedia() = default;

    // False when the window cannot be drawn into (it does not exist).
    virtual bool AttachWindow(HWND window) = 0;
    // Decodes one video payload; its picture becomes the current one.
    virtual void DecodeVideo(const std::uint8_t* data, int length) = 0;
    // Flat out (unpaced playback, not frame by frame): pictures may come out a
    // few frames late while decoding runs on several threads; off again, the
    // picture is that of the last frame sent.
    virtual void SetUnpaced(bool on) = 0;
    // Shows the current picture, once the pacing says it is due.
    virtual void ShowPicture() = 0;
    // Writes the current picture as a 24-bit BMP; false when there is none
    // or the file cannot be written (no file is left then).
    virtual bool CaptureBitmap(const char* path) = 0;
    // A rectangle of the picture in its pixels; all zero shows the whole.
    virtual bool SetZoom(int left, int top, int right, int bottom) = 0;

    virtual void SetAudioFormat(const AudioFormat& format) = 0;
    virtual void SetAudioEnabled(bool on) = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void SubmitAudio(const std::uint8_t* data, int length, std::int64_t frameMs,
                             int speed) = 0;
    // The stream jumps (seek, start, speed change): queued sound is dropped.
    virtual void Discontinue() = 0;
};

#endif
