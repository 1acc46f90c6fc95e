// The decoder library's sound, as a listener hears it: SDL's file-writing
// audio driver takes the place of the sound card, and the file it writes is
// measured for the tone that went in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RecordingWriter.h"
#include "ToneMeter.h"
#include "ToneWriter.h"
#include "ZeloDecoder.h"

namespace {

using namespace std::chrono_literals;
using sound_test::ToneMeasure;
using sound_test::ToneMeter;

constexpr int kOk = 1;
constexpr int kSpeedUnpaced = 100;
// At 8 kHz a chunk holds 320 samples per channel.
constexpr int kChunkMs = 40;
constexpr double kAmplitude = 0.25;
// A tone cut off inside a block leaks about 2% of its amplitude to other
// frequencies there; a tone that came out, even for half a block, shows 50%.
constexpr double kNotHeard = kAmplitude * 0.2;
// Chunks of a tone and of the silence after it, which lets the queue play out.
constexpr int kToneChunks = 8;
// At 40 ms a chunk, 8 chunks give 320 ms of tone and 5 give 200 ms of silence.
constexpr int kTailChunks = 5;

using Encoder = std::vector<std::uint8_t> (*)(const std::vector<std::int16_t>&);

// Low byte first. The cast to unsigned keeps the bit pattern of negative samples: -2 becomes
// 0xFFFE and goes out as FE FF.
std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (const std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

// Unsigned 8-bit PCM has its zero line at 128: -32768 gives 0, 0 gives 128 and 32767 gives 255.
// The sum is computed as int, so it cannot overflow.
std::vector<std::uint8_t> PcmU8(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (const std::int16_t s : samples) out.push_back(static_cast<std::uint8_t>((s + 32768) >> 8));
    return out;
}

std::vector<std::uint8_t> MuLaw(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (const std::int16_t s : samples) out.push_back(fixtures::MuLawFromLinear(s));
    return out;
}

std::vector<std::uint8_t> ALaw(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (const std::int16_t s : samples) out.push_back(fixtures::ALawFromLinear(s));
    return out;
}

// The audio of one recording: its description, as the player passes it,
// and its payloads, one tone per channel.
struct AudioStream {
    // The cases pass 1 for PCM, 2 for mu-law and 3 for A-law, and 0 together with rate 0 where a
    // recording has no description.
    int codec = 1;
    int rate = 8000;
    int bits = 16;
    int channels = 1;
    // Has to agree with codec and bits, as nothing here checks it.
    Encoder encode = Pcm16;
    // Tones are made and measured at this rate, not at the described one: the undescribed case has
    // rate 0 but samples at 8000.
    int sampleRate = 8000;  // what the description stands for
    bool setValues = true;  // false: ZELO_SetAudioParam is never called
};

// Makes the payloads of one stream from one mono tone writer per channel. The number of channels
// comes from the list of frequencies and not from the description, so a caller that wants sound
// has to keep the two equal.
class ToneSource {
public:
    ToneSource(const AudioStream& stream, std::vector<double> frequencies) : m_stream(stream) {
        for (const double f : frequencies)
            m_tones.emplace_back(f, stream.sampleRate, 1, kAmplitude);
    }

    // The next chunk, channels interleaved; silence when quiet.
    std::vector<std::uint8_t> Chunk(bool quiet = false) {
        // Sample frames, not samples: 16000 * 40 / 1000 = 640, which in stereo makes 1280 samples.
        const auto frames = static_cast<std::size_t>(m_stream.sampleRate * kChunkMs / 1000);
        // Starts as zeros, which is what a quiet chunk keeps.
        std::vector<std::int16_t> samples(frames * m_tones.size());
        for (std::size_t c = 0; c < m_tones.size(); ++c) {
            const std::vector<std::int16_t> tone = m_tones[c].Samples(frames);
            for (std::size_t i = 0; i < frames && !quiet; ++i) {
                // With two channels, frame 3 of channel 1 goes to 3 * 2 + 1 = 7.
                samples[i * m_tones.size() + c] = tone[i];
            }
        }
        // Silence is encoded as well, because it is not zero bytes in each format: PcmU8 turns it
        // into 128.
        return m_stream.encode(samples);
    }

private:
    AudioStream m_stream;
    std::vector<fixtures::ToneWriter> m_tones;
};

// One chunk every 40 ms with its frame time, as the player's paced pump
// hands audio over.
class PacedSender {
public:
    // The first chunk is due at once.
    explicit PacedSender(int handle) : m_handle(handle), m_next(std::chrono::steady_clock::now()) {}

    void Send(const std::vector<std::uint8_t>& payload) {
        std::this_thread::sleep_until(m_next);
        // Counted from the last due time and not from the present, so a late chunk does not delay
        // those after it and the average rate holds.
        m_next += std::chrono::milliseconds(kChunkMs);
        // The frame time follows the number of chunks sent, not the clock. It starts at second
        // 1000000, and the 26th chunk, at 1000 ms, is stamped 1000001 s and 0 ms.
        EXPECT_EQ(ZELO_SendAudioFrame(m_handle, payload.data(), static_cast<int>(payload.size()),
                                      static_cast<int>(1000000 + m_frameMs / 1000),
                                      static_cast<int>(m_frameMs % 1000), 0),
                  kOk);
        m_frameMs += kChunkMs;
    }

    void Send(ToneSource& source, int chunks, bool quiet = false) {
        for (int i = 0; i < chunks; ++i) Send(source.Chunk(quiet));
    }

private:
    int m_handle;
    std::chrono::steady_clock::time_point m_next;
    std::int64_t m_frameMs = 0;
};

// Each test names the output file before its instance gets the first chunk, sends paced sound,
// releases the instance and then measures the file. SDL's settings are environment variables and
// so shared by the whole process.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Before SDL starts; the driver reads the file name when a device opens.
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", m_dir.Path("unused.raw").c_str(), 1);
    }

    // The file the next device to open writes.
    std::filesystem::path NextDeviceFile(const std::string& name) {
        const std::filesystem::path path = m_dir.Path(name + ".raw");
        ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        return path;
    }

    // An instance set up as the player sets one up, audio on.
    static int OpenInstance(const AudioStream& stream) {
        const int handle = ZELO_CreateInstance(1, 2);
        // An EXPECT, because ASSERT macros cannot be used in a function that returns a value. The
        // caller has to release the handle.
        EXPECT_NE(handle, 0);
        EXPECT_EQ(ZELO_StartPlayStream(handle), kOk);
        if (stream.setValues) {
            // The result is not checked, so that a case can also describe a format that cannot be
            // played.
            ZELO_SetAudioParam(handle, stream.codec, stream.rate, stream.channels, 0, stream.bits);
        }
        EXPECT_EQ(ZELO_SetAudio(handle, 1), kOk);
        return handle;
    }

    fixtures::TempDir m_dir;
};

// For 400 Hz at amplitude 0.25 this accepts 388 to 412 Hz and 0.225 to 0.275, in at least 8 / 2 =
// 4 blocks.
void ExpectTone(const ToneMeasure& measure, double frequencyHz, double amplitude) {
    EXPECT_GE(measure.blocks, kToneChunks / 2) << "too little of the tone came out";
    EXPECT_NEAR(measure.frequencyHz, frequencyHz, frequencyHz * 0.03);
    EXPECT_NEAR(measure.amplitude, amplitude, amplitude * 0.1);
}

// Sends a tone in each format and expects it back at the same pitch and strength. A wrong rate
// would shift the frequency, and a wrong sample format would spoil the wave.
TEST_F(SoundTest, EveryFormatSoundsItsToneAtItsFrequency) {
    struct Case {
        std::string name;
        AudioStream stream;
        std::vector<double> frequencies;  // one per channel
    };
    const Case cases[] = {
        {"pcm16", {1, 8000, 16, 1, Pcm16, 8000}, {400}},
        {"pcm8", {1, 8000, 8, 1, PcmU8, 8000}, {400}},
        {"mulaw", {2, 8000, 8, 1, MuLaw, 8000}, {600}},
        {"alaw", {3, 8000, 8, 1, ALaw, 8000}, {600}},
        // G.711 is 8 bits a sample, whatever the description says.
        {"mulaw said 16 bits", {2, 8000, 16, 1, MuLaw, 8000}, {600}},
        // What the player passes for a recording without audio description.
        {"undescribed", {0, 0, 16, 1, Pcm16, 8000}, {400}},
        {"no values", {0, 0, 16, 1, Pcm16, 8000, false}, {400}},
        {"pcm16-stereo", {1, 16000, 16, 2, Pcm16, 16000}, {400, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the first chunk, since the device takes its file name on opening.
        const std::filesystem::path file = NextDeviceFile(c.name);
        const int handle = OpenInstance(c.stream);
        ToneSource source(c.stream, c.frequencies);
        PacedSender sender(handle);
        sender.Send(source, kToneChunks);
        sender.Send(source, kTailChunks, true);
        // Released before measuring, so that the instance is no longer writing to the file.
        EXPECT_EQ(ZELO_ReleaseInstance(handle), kOk);

        // Stereo carries 400 Hz on one channel and 1000 Hz on the other, so swapped or mixed
        // channels fail.
        for (std::size_t channel = 0; channel < c.frequencies.size(); ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const ToneMeter meter(file, c.stream.sampleRate, c.stream.channels,
                                  static_cast<int>(channel));
            ExpectTone(meter.Measure(c.frequencies[channel]), c.frequencies[channel], kAmplitude);
        }
    }
}

TEST_F(SoundTest, VolumeScalesTheAmplitude) {
    const AudioStream stream;
    const std::filesystem::path file = NextDeviceFile("volume");
    const int handle = OpenInstance(stream);
    PacedSender sender(handle);
    // A tone of its own for each volume, so that each is measured apart.
    const struct {
        long volume;
        double frequencyHz;
    } steps[] = {{100, 400}, {50, 600}, {20, 1000}};
    for (const auto& step : steps) {
        // Changed while the device is already playing, with no pause between the steps.
        ASSERT_EQ(ZELO_SetVolume(handle, step.volume), kOk);
        ToneSource source(stream, {step.frequencyHz});
        sender.Send(source, kToneChunks);
    }
    ToneSource quiet(stream, {400});
    sender.Send(quiet, kTailChunks, true);
    EXPECT_EQ(ZELO_ReleaseInstance(handle), kOk);

    const ToneMeter meter(file, stream.sampleRate, stream.channels);
    for (const auto& step : steps) {
        SCOPED_TRACE("volume " + std::to_string(step.volume));
        // Volume 20 is expected to give 0.25 * 20 / 100 = 0.05, give or take a tenth of that.
        ExpectTone(meter.Measure(step.frequencyHz), step.frequencyHz,
                   kAmplitude * static_cast<double>(step.volume) / 100);
    }
}

// Between stretches of a tone that is heard, each setting plays a second
// tone that must not be heard at all.
TEST_F(SoundTest, NothingSoundsWhileOffMutedOrAtAnotherSpeed) {
    const AudioStream stream;
    constexpr double kHeardHz = 400;
    constexpr double kUnheardHz = 1000;
    // Plain function pointers, so the lambdas below cannot capture anything and get the handle as
    // an argument.
    struct Setting {
        std::string name;
        void (*apply)(int);
        void (*undo)(int);
    };
    // Each undo restores audio on, volume 100 or speed 0, so that a setting is tried on its own.
    const Setting settings[] = {
        {"audio off", [](int h) { ZELO_SetAudio(h, 0); }, [](int h) { ZELO_SetAudio(h, 1); }},
        {"volume 0", [](int h) { ZELO_SetVolume(h, 0); }, [](int h) { ZELO_SetVolume(h, 100); }},
        {"twice as fast", [](int h) { ZELO_SetSpeed(h, 1); }, [](int h) { ZELO_SetSpeed(h, 0); }},
        {"unpaced", [](int h) { ZELO_SetSpeed(h, kSpeedUnpaced); },
         [](int h) { ZELO_SetSpeed(h, 0); }},
        {"half speed", [](int h) { ZELO_SetSpeed(h, -1); }, [](int h) { ZELO_SetSpeed(h, 0); }},
    };
    const std::filesystem::path file = NextDeviceFile("settings");
    const int handle = OpenInstance(stream);
    PacedSender sender(handle);
    // Two sources at different pitches let a single file show both what came out and what did not.
    ToneSource heard(stream, {kHeardHz});
    ToneSource unheard(stream, {kUnheardHz});
    for (const Setting& s : settings) {
        // Half of 8 chunks, 160 ms, for each stretch.
        sender.Send(heard, kToneChunks / 2);
        s.apply(handle);
        sender.Send(unheard, kToneChunks / 2);
        s.undo(handle);
    }
    // The sixth heard stretch, after the five before the settings; without it the last undo would
    // go untested.
    sender.Send(heard, kToneChunks / 2);
    sender.Send(heard, kTailChunks, true);
    EXPECT_EQ(ZELO_ReleaseInstance(handle), kOk);

    const ToneMeter meter(file, stream.sampleRate, stream.channels);
    // The heard tone comes back after every setting is undone.
    EXPECT_GE(meter.Measure(kHeardHz).blocks, static_cast<int>(std::size(settings)) + 1);
    // The limit is 0.25 * 0.2 = 0.05, above the leakage of a tone cut off inside a block.
    EXPECT_LT(meter.PeakAt(kUnheardHz), kNotHeard) << "the unheard tone came out";
}

// Bytes that do not fill a sample frame have to be dropped with their payload. Carried over into
// the next one, they would shift its samples and spoil the tone.
TEST_F(SoundTest, PartSamplesAtThePayloadsEndAreDropped) {
    struct Case {
        std::string name;
        AudioStream stream;
        // Less than one sample frame in each case: 1 of 2 bytes, 3 of 4 and 1 of 2.
        int extraBytes;
    };
    const Case cases[] = {
        {"pcm16 + 1", {1, 8000, 16, 1, Pcm16, 8000}, 1},
        {"pcm16 stereo + 3", {1, 8000, 16, 2, Pcm16, 8000}, 3},
        {"pcm8 stereo + 1", {1, 8000, 8, 2, PcmU8, 8000}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share this file name, so each has to be measured before the next one starts.
        const std::filesystem::path file = NextDeviceFile("part");
        const int handle = OpenInstance(c.stream);
        PacedSender sender(handle);
        // Parentheses make one entry of 600 per channel; braces would make a list of the two
        // numbers instead.
        ToneSource source(c.stream,
                          std::vector<double>(static_cast<std::size_t>(c.stream.channels), 600));
        for (int i = 0; i < kToneChunks + kTailChunks; ++i) {
            std::vector<std::uint8_t> payload = source.Chunk(i >= kToneChunks);
            // The quiet chunks get the extra bytes too.
            payload.insert(payload.end(), static_cast<std::size_t>(c.extraBytes), 0x5A);
            sender.Send(payload);
        }
        // Payloads shorter than one sample frame.
        const std::uint8_t crumb[3] = {1, 2, 3};
        // 16-bit stereo has frames of 2 * 16 / 8 = 4 bytes, so lengths 1 to 3 are sent; the other
        // two cases send length 1. A wider format would need a longer crumb array.
        for (int length = 1; length < c.stream.channels * c.stream.bits / 8; ++length) {
            EXPECT_EQ(ZELO_SendAudioFrame(handle, crumb, length, 2000000, 0, 0), kOk);
        }
        EXPECT_EQ(ZELO_ReleaseInstance(handle), kOk);
        ExpectTone(ToneMeter(file, c.stream.sampleRate, c.stream.channels).Measure(600), 600,
                   kAmplitude);
    }
}

// Two instances play different tones during the same time, and each file has to hold its own tone
// and not the other's.
TEST_F(SoundTest, InstancesPlayAtOnceEachOnItsOwnDevice) {
    const AudioStream stream;
    const double frequencies[2] = {400, 1000};
    std::filesystem::path files[2];
    int handles[2] = {};
    std::vector<ToneSource> sources;
    std::vector<PacedSender> senders;
    for (int i = 0; i < 2; ++i) {
        handles[i] = OpenInstance(stream);
        sources.emplace_back(stream, std::vector<double>{frequencies[i]});
        senders.emplace_back(handles[i]);
    }
    // One thread feeds both instances in turn, so their sound overlaps instead of following one
    // after the other.
    for (int chunk = 0; chunk < kToneChunks + kTailChunks; ++chunk) {
        for (int i = 0; i < 2; ++i) {
            // Each device takes its file when it opens, at its first chunk.
            if (chunk == 0) files[i] = NextDeviceFile("instance" + std::to_string(i));
            // At chunk 0 this opens instance 0's device before the loop names the file for
            // instance 1; sending later would give both devices the same file.
            senders[static_cast<std::size_t>(i)].Send(
                sources[static_cast<std::size_t>(i)].Chunk(chunk >= kToneChunks));
        }
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ZELO_ReleaseInstance(handles[i]), kOk);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("instance " + std::to_string(i));
        const ToneMeter meter(files[i], stream.sampleRate, stream.channels);
        ExpectTone(meter.Measure(frequencies[i]), frequencies[i], kAmplitude);
        // 1 - i picks the other instance's frequency.
        EXPECT_LT(meter.PeakAt(frequencies[1 - i]), kNotHeard) << "the other's tone";
    }
}

// Silent, and every call still succeeds.
TEST_F(SoundTest, WithoutASoundDeviceOrAPlayableFormatNothingFails) {
    struct Case {
        std::string name;
        std::string driver;
        std::string file;  // empty: the test's own
        AudioStream stream;
    };
    // The first two cases break the device and keep the default, playable stream; the last four
    // keep the disk driver and describe a format that cannot be played.
    const Case cases[] = {
        {"no such driver", "no-such-driver", "", {}},
        {"device cannot open", "disk", "/nonexistent-directory/sound.raw", {}},
        {"unknown codec", "disk", "", {9, 8000, 16, 1, Pcm16, 8000}},
        {"six channels", "disk", "", {1, 8000, 16, 6, Pcm16, 8000}},
        {"12-bit PCM", "disk", "", {1, 8000, 12, 1, Pcm16, 8000}},
        {"rate too high", "disk", "", {1, 400000, 16, 1, Pcm16, 8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("SDL_AUDIODRIVER", c.driver.c_str(), 1);
        // NextDeviceFile has already set the variable; setting it again below matters for the case
        // that brings its own path.
        const std::filesystem::path file =
            c.file.empty() ? NextDeviceFile("silent") : std::filesystem::path(c.file);
        ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        const int handle = OpenInstance(c.stream);
        // One tone whatever the description says, so the six-channel case is sent mono data too.
        ToneSource source(c.stream, {400});
        PacedSender sender(handle);
        sender.Send(source, 3);
        EXPECT_EQ(ZELO_SetVolume(handle, 30), kOk);
        EXPECT_EQ(ZELO_SetAudio(handle, 0), kOk);
        // Audio is switched off and on again before more chunks follow, so turning it back on is
        // also tried without usable sound.
        EXPECT_EQ(ZELO_SetAudio(handle, 1), kOk);
        sender.Send(source, 2);
        EXPECT_EQ(ZELO_NotifySeek(handle, 0, 0), kOk);
        EXPECT_EQ(ZELO_ReleaseInstance(handle), kOk);
        // Relies on the meter finding no blocks where there is no file or no tone in it.
        EXPECT_EQ(ToneMeter(file, 8000, 1).Measure(400).blocks, 0);
    }
}

}  // namespace
