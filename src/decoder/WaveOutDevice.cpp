/*
 * Plays 16-bit PCM by lending the device one buffer for each queued run and counting the bytes it
 * has yet to play. Open hands over a paused device; Queue copies samples in at the back of
 * m_buffers, and Reap takes finished ones off the front when Queue, QueuedBytes, Clear or the
 * destructor runs. No callback is asked for, so nothing is freed between those calls.
 */
#include "WaveOutDevice.h"

#include <algorithm>

std::unique_ptr<SoundDevice> SoundDevice::Open(int rate, int channels) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    // Stereo at 48000 Hz gives 2 * 2 = 4 bytes a frame and 192000 bytes a second.
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        return nullptr;
    }
    return std::make_unique<WaveOutDevice>(device, format.nBlockAlign);
}

WaveOutDevice::WaveOutDevice(HWAVEOUT device, int bytesPerFrame)
    : m_device(device), m_bytesPerFrame(static_cast<std::uint32_t>(bytesPerFrame)) {
    // Paused until the sound stage has gathered its lead.
    waveOutPause(m_device);
}

WaveOutDevice::~WaveOutDevice() {
    // waveOutClose fails while buffers are still queued, so the reset ends them first and Reap
    // unprepares them before their memory goes.
    waveOutReset(m_device);
    Reap();
    waveOutClose(m_device);
}

void WaveOutDevice::Pause(bool paused) {
    if (paused) {
        waveOutPause(m_device);
    } else {
        waveOutRestart(m_device);
    }
}

void WaveOutDevice::Clear() {
    // Every buffer comes back marked done, and the position starts at zero.
    waveOutReset(m_device);
    Reap();
    m_written = 0;
}

std::uint32_t WaveOutDevice::PlayedBytes() {
    MMTIME time{};
    // Only a request: the driver may answer in another unit and says which in wType. An answer of
    // 480 samples at 4 bytes a frame becomes 1920 bytes.
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(m_device, &time, sizeof(time)) != MMSYSERR_NOERROR) return 0;
    if (time.wType == TIME_SAMPLES) return time.u.sample * m_bytesPerFrame;
    return time.wType == TIME_BYTES ? time.u.cb : 0;
}

std::uint32_t WaveOutDevice::QueuedBytes() {
    Reap();
    if (m_buffers.empty()) return 0;
    const std::uint64_t played = PlayedBytes();
    return played >= m_written ? 0 : static_cast<std::uint32_t>(m_written - played);
}

bool WaveOutDevice::Queue(const std::int16_t* samples, std::uint32_t bytes) {
    Reap();
    // The device keeps pointers to the header and samples until it is done; a deque leaves its
    // other elements in place when one is added or removed at an end.
    Buffer& buffer = m_buffers.emplace_back();
    buffer.samples.assign(samples, samples + bytes / sizeof(std::int16_t));
    buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.samples.data());
    buffer.header.dwBufferLength = bytes;
    if (waveOutPrepareHeader(m_device, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        m_buffers.pop_back();
        return false;
    }
    if (waveOutWrite(m_device, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(m_device, &buffer.header, sizeof(WAVEHDR));
        m_buffers.pop_back();
        return false;
    }
    m_written += bytes;
    return true;
}

void WaveOutDevice::Reap() {
    // The device plays its buffers in order: the done ones lead the queue.
    while (!m_buffers.empty() && (m_buffers.front().header.dwFlags & WHDR_DONE) != 0) {
        waveOutUnprepareHeader(m_device, &m_buffers.front().header, sizeof(WAVEHDR));
        m_buffers.pop_front();
    }
}
