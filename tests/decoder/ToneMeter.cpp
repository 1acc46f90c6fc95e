/*
 * Loads one channel of raw audio and judges, block by block, how strongly a given tone sounds in
 * it. The constructor fixes the samples and block length, and the measuring methods only read
 * them, so one meter can be asked about several frequencies. Measure keeps the blocks where the
 * tone dominates, while PeakAt looks at amplitude alone.
 */
#include "ToneMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace sound_test {

namespace {

constexpr int kBlocksPerSecond = 25;
// Share of a block's power at the tone's frequency for the block to count.
constexpr double kPurity = 0.9;

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: {1, 2,
// 3, 4} returns 3.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

ToneMeter::ToneMeter(const std::filesystem::path& path, int sampleRate, int channels, int channel)
    : m_sampleRate(sampleRate),
      m_blockSize(static_cast<std::size_t>(sampleRate / kBlocksPerSecond)) {
    if (channels < 1 || channel < 0 || channel >= channels || m_blockSize == 0) {
        throw std::invalid_argument("tone meter: bad channels or rate");
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    const std::size_t frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(channels);
    // A cut-off frame at the end is dropped: in stereo, 10 bytes hold frames at 0 and 4, and the
    // last 2 bytes are ignored.
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + at + sizeof(sample) * static_cast<std::size_t>(channel),
                    sizeof(sample));
        m_samples.push_back(sample / 32768.0);
    }
}

ToneMeasure ToneMeter::Measure(double frequencyHz) const {
    std::vector<double> amplitudes;
    int crossings = 0;
    for (std::size_t first = 0; first + m_blockSize <= m_samples.size(); first += m_blockSize) {
        const double amplitude = AmplitudeAt(first, frequencyHz);
        const double power = Power(first);
        // A sine of amplitude 0.5 has power 0.5 * 0.5 / 2 = 0.125. Silence needs its own test: 0 <
        // 0 is false, so it would pass as a tone.
        if (power == 0 || amplitude * amplitude / 2 < kPurity * power) continue;
        amplitudes.push_back(amplitude);
        crossings += ZeroCrossings(first);
    }
    ToneMeasure measure;
    measure.blocks = static_cast<int>(amplitudes.size());
    measure.amplitude = Median(amplitudes);
    if (measure.blocks > 0) {
        const double seconds = static_cast<double>(measure.blocks * m_blockSize) / m_sampleRate;
        // A sine crosses zero twice a cycle: 35 crossings in one 320-sample block at 8000 Hz give
        // 35 / 2 / 0.04 = 437.5 Hz.
        measure.frequencyHz = crossings / 2.0 / seconds;
    }
    return measure;
}

double ToneMeter::PeakAt(double frequencyHz) const {
    double peak = 0;
    for (std::size_t first = 0; first + m_blockSize <= m_samples.size(); first += m_blockSize) {
        peak = std::max(peak, AmplitudeAt(first, frequencyHz));
    }
    return peak;
}

// Goertzel's single-frequency transform of one block.
double ToneMeter::AmplitudeAt(std::size_t first, double frequencyHz) const {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequencyHz / m_sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (std::size_t i = first; i < first + m_blockSize; ++i) {
        const double current = m_samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    // Over N samples a sine of amplitude A builds a magnitude of about A * N / 2, hence the factor
    // 2 / N. Rounding can push power just below zero, and sqrt would then give NaN.
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(m_blockSize);
}

double ToneMeter::Power(std::size_t first) const {
    double sum = 0;
    for (std::size_t i = first; i < first + m_blockSize; ++i) sum += m_samples[i] * m_samples[i];
    return sum / static_cast<double>(m_blockSize);
}

int ToneMeter::ZeroCrossings(std::size_t first) const {
    int crossings = 0;
    // Each sample against the one before it, the last of the previous block too.
    for (std::size_t i = std::max<std::size_t>(first, 1); i < first + m_blockSize; ++i) {
        // Zero counts as positive, so -1, 0, 1 is one crossing, not two.
        if ((m_samples[i - 1] < 0) != (m_samples[i] < 0)) ++crossings;
    }
    return crossings;
}

}  // namespace sound_test
