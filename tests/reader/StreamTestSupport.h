// Helpers shared by the recording stream tests.
#ifndef TESTS_READER_STREAM_TEST_SUPPORT_H
#define TESTS_READER_STREAM_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "RecordingWriter.h"
#include "reader/ZEB_FileStream.h"

namespace testsupport {

// Open file descriptors of this process; none where the platform cannot tell.
inline std::optional<int> OpenDescriptorCount() {
#if defined(_WIN32)
    // Under Wine the path reaches the emulator's own descriptors, which come and go.
    return std::nullopt;
#else
    std::error_code error;
    std::filesystem::directory_iterator it("/proc/self/fd", error);
    if (error) return std::nullopt;
    return static_cast<int>(std::distance(it, std::filesystem::directory_iterator()));
#endif
}

// The next frame record through ReadFrame; none when it fails.
inline std::optional<std::vector<uint8_t>> NextRecord(ZEB_FileStream& stream) {
    std::vector<uint8_t> buffer(0x200000);
    int length = static_cast<int>(buffer.size());
    if (!stream.ReadFrame(reinterpret_cast<char*>(buffer.data()), &length)) return std::nullopt;
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

inline std::vector<uint8_t> RecordBytes(const fixtures::FrameRecord& frame) {
    fixtures::Bytes bytes;
    fixtures::AppendFrame(bytes, frame);
    return bytes.vector();
}

inline fixtures::Bytes Cat(std::initializer_list<fixtures::Bytes> parts) {
    fixtures::Bytes out;
    for (const auto& part : parts) out.Raw(part);
    return out;
}

}  // namespace testsupport

#endif
