#include "AudioOutput.h"

// Plays nothing yet.
AudioOutput::AudioOutput() = default;
AudioOutput::~AudioOutput() = default;
void AudioOutput::SetFormat(int, int, int, int) {}
void AudioOutput::SetEnabled(bool) {}
void AudioOutput::SetVolume(int) {}
void AudioOutput::Submit(const std::uint8_t*, int, std::int64_t, int) {}
void AudioOutput::Flush() {}
