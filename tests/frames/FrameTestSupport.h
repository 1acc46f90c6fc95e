// Frame records and recordings for the frame and seek tests.
#ifndef TESTS_FRAMES_FRAME_TEST_SUPPORT_H
#define TESTS_FRAMES_FRAME_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "RecordingWriter.h"

namespace frametests {

// The longest frame record, header included.
inline constexpr int kLimit = 0x200000;

// A record whose payload bytes depend on its time, so records differ.
inline fixtures::FrameRecord Frame(int32_t timeSec, std::size_t videoBytes,
                                   std::size_t audioBytes = 0, uint8_t keyFrame = 0,
                                   uint16_t timeMs = 0) {
    fixtures::FrameRecord frame;
    frame.timeSec = timeSec;
    frame.timeMs = timeMs;
    const auto seed = static_cast<uint8_t>(timeSec * 5 + timeMs);
    frame.video = fixtures::Payload(videoBytes, seed);
    frame.audio = fixtures::Payload(audioBytes, static_cast<uint8_t>(seed + 0x80));
    frame.keyFrame = keyFrame;
    return frame;
}

inline std::vector<uint8_t> RecordBytes(const fixtures::FrameRecord& frame) {
    fixtures::Bytes bytes;
    fixtures::AppendFrame(bytes, frame);
    return bytes.vector();
}

inline std::vector<uint8_t> HeaderBytes(const fixtures::FrameRecord& frame) {
    fixtures::Bytes bytes;
    fixtures::AppendFrameHeader(bytes, frame);
    return bytes.vector();
}

// Compares payloads without printing megabytes when they differ.
inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual,
                                            const std::vector<uint8_t>& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " bytes instead of " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure() << "byte " << i << " is " << int{actual[i]}
                                                 << " instead of " << int{expected[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

// A section that holds every frame time.
inline fixtures::Section Everything(int32_t fileOffset = 0) {
    return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), fileOffset};
}

// An indexed recording of one section, starting at the first frame.
inline fixtures::IndexedRecording OneSection(std::vector<fixtures::FrameRecord> frames) {
    fixtures::IndexedRecording recording;
    recording.encoderType = 3;
    recording.sections = {Everything()};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    recording.frames = std::move(frames);
    return recording;
}

// An indexed header of one section at byte 71, followed by raw record bytes.
inline fixtures::Bytes IndexedAround(const fixtures::Bytes& records) {
    fixtures::IndexedRecording recording;
    recording.sections = {Everything(71)};
    fixtures::Bytes bytes = fixtures::BuildIndexed(recording);
    return bytes.Raw(records);
}

}  // namespace frametests

#endif
