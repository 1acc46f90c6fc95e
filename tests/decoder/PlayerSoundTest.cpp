// A recording's sound played through the player as a host plays it: a real
// window attached (which passes the recording's audio description on and
// turns audio on), played to its end, heard through SDL's file-writing audio
// driver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "LocalPlayerInterface.h"
#include "PlayerProgress.h"
#include "RecordingWriter.h"
#include "TestPictureEncoder.h"
#include "TestWindow.h"
#include "ToneMeter.h"
#include "ToneWriter.h"
#include "XvfbServer.h"

namespace {

using namespace std::chrono_literals;

constexpr int kFramesPerSecond = 25;
// One second at 25 frames per second.
constexpr int kFrames = 25;
// A whole number of seconds, so the section's start second is exactly the time of the first frame.
constexpr std::int64_t kStartMs = 1700000000000;
constexpr double kAmplitude = 0.25;

// The handle carries the X window id as a number; it points to nothing and must not be
// dereferenced.
HWND AsHwnd(unsigned long id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

// How a recording carries its tone.
struct SoundCase {
    std::string name;
    bool chunked;
    // Empty means the recording says nothing about its sound, and the player has to fall back on
    // its default format.
    std::optional<fixtures::AudioInfo> description;  // chunked only
    int sampleRate;
    int channels;
    double frequencyHz;
    // The ToneWriter method that encodes the samples; it has to match the description, or the
    // default format where there is none.
    std::vector<std::uint8_t> (fixtures::ToneWriter::*payload)(std::size_t);
    // In percent: the expected amplitude is scaled by volume / 100.
    long volume;
};

// One second of the moving picture in H.264, each frame record with 40 ms of the tone.
std::vector<fixtures::FrameRecord> Frames(const SoundCase& c) {
    fixtures::TestPictureEncoder encoder(fixtures::VideoCodec::H264, 160, 96, kFramesPerSecond);
    fixtures::ToneWriter tone(c.frequencyHz, c.sampleRate, c.channels, kAmplitude);
    // Divides without remainder for the rates used, 320 samples at 8000 Hz and 640 at 16000 Hz, so
    // the sound lasts exactly as long as the pictures. The channels are not multiplied in.
    const auto samplesPerFrame = static_cast<std::size_t>(c.sampleRate / kFramesPerSecond);
    std::vector<fixtures::FrameRecord> frames;
    for (int i = 0; i < kFrames; ++i) {
        // Frames lie 40 ms apart, the last one (i = 24) at 960 ms after the start.
        const std::int64_t ms = kStartMs + std::int64_t{i} * 1000 / kFramesPerSecond;
        const fixtures::EncodedPicture picture = encoder.Encode(ms);
        fixtures::FrameRecord frame;
        // The record holds whole seconds and the rest in milliseconds apart: frame 3 becomes
        // 1700000000 s and 120 ms.
        frame.timeSec = static_cast<std::int32_t>(ms / 1000);
        frame.timeMs = static_cast<std::uint16_t>(ms % 1000);
        frame.video = picture.data;
        frame.keyFrame = picture.keyFrame ? 1 : 0;
        frame.audio = (tone.*c.payload)(samplesPerFrame);
        frames.push_back(frame);
    }
    return frames;
}

std::string WriteRecording(const fixtures::TempDir& dir, const SoundCase& c) {
    const auto startSec = static_cast<std::int32_t>(kStartMs / 1000);
    // Ten seconds, well beyond the one second of frames, so every frame falls inside the section.
    const std::vector<fixtures::Section> sections = {{startSec, startSec + 10, 0}};
    if (c.chunked) {
        fixtures::ChunkedRecording recording;
        recording.video = fixtures::VideoInfo{0, 1};
        recording.audio = c.description;
        recording.sections = sections;
        recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        recording.frames = Frames(c);
        return dir.Write("tone.qrd", fixtures::BuildChunked(recording));
    }
    // This layout is given no audio description, so c.description is ignored here.
    fixtures::IndexedRecording recording;
    recording.encoderType = 1;
    recording.sections = sections;
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    recording.frames = Frames(c);
    return dir.Write("tone.kt7", fixtures::BuildIndexed(recording));
}

class PlayerSoundTest : public ::testing::Test {
protected:
    // The X server has to be up before the test body opens its window.
    static void SetUpTestSuite() { test_support::XvfbServer::Shared(); }
    void SetUp() override {
        // Before SDL starts; the driver reads the file name when a device opens.
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", m_dir.Path("sound.raw").c_str(), 1);
    }

    fixtures::TempDir m_dir;
};

// Each case is played to its end into a raw file of its own, which is then measured for frequency
// and loudness. The cases use different tones, so sound from the wrong recording would not pass.
TEST_F(PlayerSoundTest, ARecordingSoundsItsToneAsItsDescriptionSays) {
    const SoundCase cases[] = {
        {"qrd, G.711 mu-law", true, fixtures::AudioInfo{2, 8000, 8, 1, 0}, 8000, 1, 600,
         &fixtures::ToneWriter::MuLaw, 100},
        {"qrd, 16-bit stereo at 16 kHz", true, fixtures::AudioInfo{1, 16000, 16, 2, 0}, 16000, 2,
         1000, &fixtures::ToneWriter::Pcm16, 100},
        // No description: 16-bit PCM, mono, 8 kHz.
        {"kt7 at half volume", false, std::nullopt, 8000, 1, 400, &fixtures::ToneWriter::Pcm16, 50},
    };
    // One window serves all cases, each with a new player; it has the size of the encoded
    // pictures.
    test_support::TestWindow window(160, 96);
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteRecording(m_dir, c);
        // The case name becomes a file name, so it must not contain a slash.
        const std::filesystem::path sound = m_dir.Path(c.name + ".raw");
        ::setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
        {
            // The inner block destroys the player before the file is read below.
            LocalPlayerInterface player;
            PlayerProgress end;
            ASSERT_EQ(player.Open(path.c_str()), 0);
            player.SetProcessCallBack(&PlayerProgress::OnProcess, &end);
            ASSERT_TRUE(player.InitModel(true, true));
            // Comes before Play because attaching the window is what turns the audio on; without
            // it there would be no tone to measure.
            ASSERT_TRUE(player.SetWindowHwnd(AsHwnd(window.Id())));
            ASSERT_EQ(player.SetAudioVolume(c.volume), 0);
            ASSERT_EQ(player.Play(), 0);
            ASSERT_TRUE(end.WaitForEnd());
        }
        // Channels are measured one by one, so a stereo recording with one silent side fails.
        for (int channel = 0; channel < c.channels; ++channel) {
            const sound_test::ToneMeasure measure =
                sound_test::ToneMeter(sound, c.sampleRate, c.channels, channel)
                    .Measure(c.frequencyHz);
            // Integer division makes this 12; asking for half leaves room for sound missing at the
            // ends.
            EXPECT_GE(measure.blocks, kFrames / 2) << "too little of the tone came out";
            // Within 3 percent, 18 Hz for the 600 Hz tone. Samples played at double the rate would
            // come out near 1200 Hz and fail.
            EXPECT_NEAR(measure.frequencyHz, c.frequencyHz, c.frequencyHz * 0.03);
            // At volume 100 this is 0.25, at volume 50 it is 0.125, each allowed to be 10 percent
            // off, so a volume that is ignored shows.
            const double amplitude = kAmplitude * static_cast<double>(c.volume) / 100;
            EXPECT_NEAR(measure.amplitude, amplitude, amplitude * 0.1);
        }
    }
}

}  // namespace
