// What the fuzz targets share: the entry point that libFuzzer and the corpus
// replay call, the invariant check, and the input turned into a recording.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Aborts with the failed condition, so that libFuzzer keeps the input and a
// replay fails.
#define FUZZ_CHECK(condition, what) \
    ((condition) ? static_cast<void>(0) : fuzz::Fail(__FILE__, __LINE__, #condition, what))

namespace fuzz {

[[noreturn]] void Fail(const char* file, int line, const char* condition, const char* what);

// The first byte of an input picks the format (odd: ".kt7", even: ".qrd");
// the rest is the recording.
struct Recording {
    std::string path;
    const std::uint8_t* bytes;
    std::size_t size;
};

// Writes the recording of a non-empty input into this process's own
// temporary directory, over the previous input's file.
Recording WriteRecording(const std::uint8_t* data, std::size_t size);

// Header fields of a frame record, decoded here rather than by the reader
// under test; the caller makes sure that 24 bytes are there.
struct RecordHeader {
    std::int32_t timeSec;
    std::uint32_t videoLength;
    std::uint16_t audioLength;
    std::uint8_t keyFrame;
    std::uint16_t timeMs;

    std::int64_t RecordLength() const { return 24 + std::int64_t{videoLength} + audioLength; }
};
RecordHeader DecodeHeader(const std::uint8_t* bytes);

inline constexpr int kHeaderBytes = 24;
inline constexpr int kMaxRecord = 0x200000;

}  // namespace fuzz

#endif
