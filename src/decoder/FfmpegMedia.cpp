#include "FfmpegMedia.h"

std::unique_ptr<InstanceMedia> InstanceMedia::Create(int encoderType, int /*videoFormat*/) {
    return std::make_unique<FfmpegMedia>(encoderType);
}

FfmpegMedia::FfmpegMedia(int /*encoderType*/) {}

bool FfmpegMedia::AttachWindow(HWND window) { return window != nullptr; }

void FfmpegMedia::DecodeVideo(const std::uint8_t*, int) {}

void FfmpegMedia::ShowPicture() {}

bool FfmpegMedia::CaptureBitmap(const char*) { return false; }

bool FfmpegMedia::SetZoom(int, int, int, int) { return true; }

void FfmpegMedia::SetAudioFormat(const AudioFormat& format) {
    m_audio.SetFormat(format.codec, format.sampleRate, format.channels, format.bitsPerSample);
}

void FfmpegMedia::SetAudioEnabled(bool on) { m_audio.SetEnabled(on); }

void FfmpegMedia::SetVolume(int volume) { m_audio.SetVolume(volume); }

void FfmpegMedia::SubmitAudio(const std::uint8_t* data, int length, std::int64_t frameMs,
                              int speed) {
    m_audio.Submit(data, length, frameMs, speed);
}

void FfmpegMedia::Discontinue() { m_audio.Flush(); }
