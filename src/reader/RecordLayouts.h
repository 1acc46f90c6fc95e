// Fixed records of the recording formats, as laid out in the files. Each is
// decoded field by field from little-endian bytes, never cast from them.
#ifndef LOCALPLAYER_READER_RECORD_LAYOUTS_H
#define LOCALPLAYER_READER_RECORD_LAYOUTS_H

#include <cstdint>

#pragma pack(push, 1)

// One entry of the section table, the same in both formats.
struct SectionEntry {
    std::uint16_t reserved;
    std::int32_t startTime;   // Unix seconds
    std::int32_t endTime;     // Unix seconds
    std::int32_t fileOffset;  // byte position of the section's first frame record

    static constexpr int kSize = 14;
    static SectionEntry Decode(const unsigned char* bytes);
};

// Body of the chunked format's F_IF chunk.
struct FILE_INFO {
    std::uint8_t reserved[24];
    char startTimeText[15];  // YYYYMMDDhhmmss local time, then one byte
    char endTimeText[15];
    std::uint32_t sectionCount;

    static constexpr int kSize = 58;
    static FILE_INFO Decode(const unsigned char* bytes);
};

// Header of the indexed format; the section table follows it.
struct INDEX_HEADER {
    std::uint8_t reserved1[20];
    char startTimeText[15];
    char endTimeText[15];
    std::uint8_t reserved2[4];
    std::uint16_t encoderType;
    std::uint8_t sectionCount;

    static constexpr int kSize = 57;
    static constexpr int kMaxSections = 100;
    static INDEX_HEADER Decode(const unsigned char* bytes);
};

#pragma pack(pop)

// Body of the V_IF chunk.
struct VIDEO_INFO {
    std::uint8_t reserved[12];
    std::int32_t videoFormat;
    std::int32_t encoderType;  // 0: no usable video description

    static constexpr int kSize = 20;
    static VIDEO_INFO Decode(const unsigned char* bytes);
};

// Body of the A_IF chunk.
struct AUDIO_INFO {
    std::int32_t audioParam1;  // 0: no audio
    std::int32_t audioParam2;
    std::int32_t audioParam3;
    std::int32_t audioParam4;
    std::int32_t audioParam5;

    static constexpr int kSize = 20;
    static AUDIO_INFO Decode(const unsigned char* bytes);
};

static_assert(sizeof(SectionEntry) == SectionEntry::kSize, "SectionEntry is 14 bytes");
static_assert(sizeof(FILE_INFO) == FILE_INFO::kSize, "FILE_INFO is 58 bytes");
static_assert(sizeof(INDEX_HEADER) == INDEX_HEADER::kSize, "INDEX_HEADER is 57 bytes");
static_assert(sizeof(VIDEO_INFO) == VIDEO_INFO::kSize, "VIDEO_INFO is 20 bytes");
static_assert(sizeof(AUDIO_INFO) == AUDIO_INFO::kSize, "AUDIO_INFO is 20 bytes");

#endif
