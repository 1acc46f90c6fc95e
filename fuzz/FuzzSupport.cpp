/*
 * Stores a fuzz input as a recording file, decodes frame headers from raw bytes independently of
 * the reader, and aborts the process when a check fails.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "RecordingWriter.h"

namespace fuzz {

void Fail(const char* file, int line, const char* condition, const char* what) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s (%s)\n", file, line, what, condition);
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

Recording WriteRecording(const std::uint8_t* data, std::size_t size) {
    // One directory for the whole run, removed when the process exits.
    static const fixtures::TempDir directory;
    // Reads the first byte unchecked and takes size - 1 below, so an empty input must be turned
    // away by the caller.
    const bool indexed = (data[0] & 1) != 0;
    // bytes points into the caller's input, so the Recording must not outlive it.
    Recording recording{directory.Path(indexed ? "input.kt7" : "input.qrd").string(), data + 1,
                        size - 1};
    std::ofstream out(recording.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(recording.bytes),
              static_cast<std::streamsize>(recording.size));
    // Closing before good() lets a failed flush count too.
    out.close();
    FUZZ_CHECK(out.good(), "the input is written to its temporary file");
    return recording;
}

namespace {

std::uint32_t Le(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    // Goes from the last byte down: 01 02 gives 0x0201.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

}  // namespace

RecordHeader DecodeHeader(const std::uint8_t* p) {
    return RecordHeader{static_cast<std::int32_t>(Le(p + 8, 4)), Le(p + 12, 4),
                        static_cast<std::uint16_t>(Le(p + 20, 2)), p[22],
                        static_cast<std::uint16_t>(Le(p + 6, 2))};
}

}  // namespace fuzz
