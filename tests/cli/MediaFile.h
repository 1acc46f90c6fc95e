// An exported file read back with FFmpeg's libraries: its streams, every
// packet, the chapters and the creation time, and checksums of the decoded
// pictures.
#ifndef TESTS_CLI_MEDIA_FILE_H
#define TESTS_CLI_MEDIA_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace cli_test {

struct MediaPacket {
    long long ptsMs = 0;
    long long durationMs = 0;
    bool key = false;
    std::vector<uint8_t> data;
};

struct MediaStream {
    std::string codec;  // "h264", "aac", ...
    std::string tag;    // the container's codec tag: "hvc1", "avc1", ...; empty for none
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    std::vector<MediaPacket> packets;
    // Decoded pictures' checksums, or decoded audio samples a channel.
    std::vector<std::uint64_t> pictures;
    long long samples = 0;
    // Decoded subtitle cues' text.
    std::vector<std::string> cues;
};

struct MediaChapter {
    std::string title;
    long long startMs = 0;
    long long endMs = 0;
};

struct MediaFile {
    std::string format;  // "mov,mp4,m4a,3gp,3g2,mj2" or "matroska,webm"
    std::string creationTime;
    long long durationMs = 0;
    std::vector<MediaStream> video;
    std::vector<MediaStream> audio;
    // MP4's chapter titles are not among them, nor the empty samples that
    // end MP4's cues.
    std::vector<MediaStream> subtitles;
    std::vector<MediaChapter> chapters;
};

// Reads the whole file and decodes every stream; throws std::runtime_error
// when FFmpeg cannot open it.
MediaFile ReadMediaFile(const std::string& path);

// A checksum of each picture decoded from `payloads` in order, the stream
// given as FFmpeg names its codec ("h264", "hevc", "mjpeg").
std::vector<std::uint64_t> DecodePictures(const std::string& codec,
                                          const std::vector<std::vector<uint8_t>>& payloads);

}  // namespace cli_test

#endif
