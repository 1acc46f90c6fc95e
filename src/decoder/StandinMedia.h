// The media of the stand-in decoder library (Windows, and Linux builds
// without the media libraries): it decodes, shows and sounds nothing; it
// accepts any window and any zoom rectangle and never has a picture.
#ifndef LOCALPLAYER_DECODER_STANDIN_MEDIA_H
#define LOCALPLAYER_DECODER_STANDIN_MEDIA_H

#include "InstanceMedia.h"

class StandinMedia final : public InstanceMedia {
public:
    bool AttachWindow(HWND window) override { return window != nullptr; }
    void DecodeVideo(const std::uint8_t*, int) override {}
    void SetUnpaced(bool) override {}
    void ShowPicture() override {}
    bool CaptureBitmap(const char*) override { return false; }
    bool SetZoom(int, int, int, int) override { return true; }
    void SetAudioFormat(const AudioFormat&) override {}
    void SetAudioEnabled(bool) override {}
    void SetVolume(int) override {}
    void SubmitAudio(const std::uint8_t*, int, std::int64_t, int) override {}
    void Discontinue() override {}
};

#endif
