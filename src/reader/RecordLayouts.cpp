/*
 * Turns the raw bytes of a recording's fixed records into structs; each Decode returns its result
 * by value and keeps no pointer into the bytes. The offsets are written out by hand and must agree
 * with the field sizes in the header. No Decode checks a length or a value, so the caller must
 * supply at least kSize readable bytes and judge the contents itself.
 */
#include "reader/RecordLayouts.h"

#include <cstring>

#include "frame/ByteOrder.h"

SectionEntry SectionEntry::Decode(const unsigned char* bytes) {
    SectionEntry entry{};
    entry.reserved = LoadLE16(bytes + 0);
    entry.startTime = LoadLE32Signed(bytes + 2);
    entry.endTime = LoadLE32Signed(bytes + 6);
    entry.fileOffset = LoadLE32Signed(bytes + 10);
    return entry;
}

FILE_INFO FILE_INFO::Decode(const unsigned char* bytes) {
    FILE_INFO info{};
    std::memcpy(info.reserved, bytes + 0, sizeof info.reserved);
    // Both texts are copied whole, 15 bytes from 24 and 15 from 39, which ends at the count's
    // offset, 54. No terminator is added, so a reader must stop by length.
    std::memcpy(info.startTimeText, bytes + 24, sizeof info.startTimeText);
    std::memcpy(info.endTimeText, bytes + 39, sizeof info.endTimeText);
    info.sectionCount = LoadLE32(bytes + 54);
    return info;
}

INDEX_HEADER INDEX_HEADER::Decode(const unsigned char* bytes) {
    INDEX_HEADER header{};
    std::memcpy(header.reserved1, bytes + 0, sizeof header.reserved1);
    std::memcpy(header.startTimeText, bytes + 20, sizeof header.startTimeText);
    std::memcpy(header.endTimeText, bytes + 35, sizeof header.endTimeText);
    std::memcpy(header.reserved2, bytes + 50, sizeof header.reserved2);
    header.encoderType = LoadLE16(bytes + 54);
    header.sectionCount = bytes[56];
    return header;
}

VIDEO_INFO VIDEO_INFO::Decode(const unsigned char* bytes) {
    VIDEO_INFO info{};
    std::memcpy(info.reserved, bytes + 0, sizeof info.reserved);
    info.videoFormat = LoadLE32Signed(bytes + 12);
    info.encoderType = LoadLE32Signed(bytes + 16);
    return info;
}

AUDIO_INFO AUDIO_INFO::Decode(const unsigned char* bytes) {
    AUDIO_INFO info{};
    info.audioParam1 = LoadLE32Signed(bytes + 0);
    info.audioParam2 = LoadLE32Signed(bytes + 4);
    info.audioParam3 = LoadLE32Signed(bytes + 8);
    info.audioParam4 = LoadLE32Signed(bytes + 12);
    info.audioParam5 = LoadLE32Signed(bytes + 16);
    return info;
}
