// The Windows DLL's sound under Wine, as a listener hears it: Wine's waveOut
// plays through its ALSA driver into ALSA's file plugin (the test's HOME
// holds an .asoundrc that says so), and the file it writes is measured for
// the tone that went in.
#include "ToneMeter.h"
#include "ToneWriter.h"
#include "ZeloDecoder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kChunkMs = 40;
constexpr double kAmplitude = 0.25;
constexpr double kFrequency = 1000;
// A tone cut off inside a block leaks about 2% of its amplitude to other
// frequencies there; a tone that came out, even for half a block, shows 50%.
constexpr double kNotHeard = kAmplitude * 0.2;
constexpr int kToneChunks = 25;
constexpr int kTailChunks = 8;

// Where the .asoundrc of the test's HOME (sound-home beside the program)
// has ALSA's file plugin write. Wine keeps HOME from Windows programs.
std::string SoundFile() {
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string path(program, length);
    path.erase(path.find_last_of('\\') + 1);
    return path + "sound-home\\out.raw";
}

// Plays the tone and a silent tail as the player's pump hands them over,
// one chunk every 40 ms, through an instance of the given settings.
void Play(bool audioOn, long volume) {
    const int handle = ZELO_CreateInstance(1, 2);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(ZELO_StartPlayStream(handle), 1);
    ASSERT_EQ(ZELO_SetAudioParam(handle, 1, kRate, 1, 0, 16), 1);
    ASSERT_EQ(ZELO_SetAudio(handle, audioOn ? 1 : 0), 1);
    ASSERT_EQ(ZELO_SetVolume(handle, volume), 1);
    fixtures::ToneWriter tone(kFrequency, kRate, 1, kAmplitude);
    auto next = std::chrono::steady_clock::now();
    const std::size_t frames = kRate * kChunkMs / 1000;
    for (int i = 0; i < kToneChunks + kTailChunks; ++i) {
        const std::vector<std::uint8_t> payload =
            i < kToneChunks ? tone.Pcm16(frames) : std::vector<std::uint8_t>(frames * 2, 0);
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(kChunkMs);
        const int ms = i * kChunkMs;
        EXPECT_EQ(ZELO_SendAudioFrame(handle, payload.data(), static_cast<int>(payload.size()),
                                      1000000 + ms / 1000, ms % 1000, 0),
                  1);
    }
    EXPECT_EQ(ZELO_ReleaseInstance(handle), 1);
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { std::remove(SoundFile().c_str()); }
};

TEST_F(SoundTest, TheToneSoundsAtItsFrequencyAndAmplitude) {
    struct Case {
        long volume;
        double amplitude;
    };
    for (const Case c : {Case{100, kAmplitude}, Case{50, kAmplitude / 2}}) {
        SCOPED_TRACE("volume " + std::to_string(c.volume));
        std::remove(SoundFile().c_str());
        Play(true, c.volume);
        const sound_test::ToneMeter meter(SoundFile(), kRate, 1);
        const sound_test::ToneMeasure measure = meter.Measure(kFrequency);
        EXPECT_GE(measure.blocks, kToneChunks / 2) << "too little of the tone came out";
        EXPECT_NEAR(measure.frequencyHz, kFrequency, kFrequency * 0.03);
        EXPECT_NEAR(measure.amplitude, c.amplitude, c.amplitude * 0.1);
    }
}

TEST_F(SoundTest, AudioOffIsSilent) {
    Play(false, 100);
    const sound_test::ToneMeter meter(SoundFile(), kRate, 1);
    EXPECT_LT(meter.PeakAt(kFrequency), kNotHeard);
}

}  // namespace
