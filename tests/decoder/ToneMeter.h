// Measures what SDL's file-writing audio driver wrote: signed 16-bit samples
// in the machine's byte order, channels interleaved. The sound is cut into
// 40 ms blocks; a block carries a tone when nearly all its power lies at the
// tone's frequency.
#ifndef TESTS_DECODER_TONE_METER_H
#define TESTS_DECODER_TONE_METER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sound_test {

struct ToneMeasure {
    int blocks = 0;          // blocks that carry the tone
    double amplitude = 0;    // its median amplitude there, full scale = 1
    double frequencyHz = 0;  // from the zero crossings of those blocks
};

class ToneMeter {
public:
    // Reads one channel of the file; a missing file reads as no sound.
    ToneMeter(const std::filesystem::path& path, int sampleRate, int channels, int channel = 0);

    ToneMeasure Measure(double frequencyHz) const;
    // The largest amplitude at the frequency in any block, full scale = 1.
    double PeakAt(double frequencyHz) const;
    std::size_t SampleCount() const { return m_samples.size(); }

private:
    double AmplitudeAt(std::size_t first, double frequencyHz) const;
    double Power(std::size_t first) const;
    int ZeroCrossings(std::size_t first) const;

    std::vector<double> m_samples;
    int m_sampleRate;
    std::size_t m_blockSize;
};

}  // namespace sound_test

#endif
