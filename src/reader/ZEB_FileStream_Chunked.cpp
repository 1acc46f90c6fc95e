// The chunked format (".qrd"): an "IQRD" container, "LIST" containers and
// tagged leaf chunks, up to the container of type "MOVE" whose body is the
// run of frame records. Container sizes are not trusted: the walk steps into
// every container and reads the chunks inside one after another.
#include <cstring>
#include <new>

#include "frame/ByteOrder.h"
#include "reader/ZEB_FileStream.h"

namespace {

constexpr int kTagBytes = 4;
constexpr int kContainerHeaderBytes = 12;
constexpr int kChunkHeaderBytes = 8;
// The least a SUBS chunk takes in the file: its header and one entry.
constexpr int kSmallestSectionChunk = kChunkHeaderBytes + SectionEntry::kSize;

bool TagIs(const char* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }

}  // namespace

bool ZEB_FileStream::ParseChunks() {
    bool moveFound = false;
    while (!moveFound) {
        char tag[kTagBytes];
        if (!ReadExactly(tag, sizeof tag)) return false;
        if (TagIs(tag, "IQRD") || TagIs(tag, "LIST")) {
            if (!EnterList(moveFound)) return false;
        } else if (!ParseChunk(tag)) {
            return false;
        }
    }
    // The frame records begin right after the MOVE container's header.
    return true;
}

// The container's tag has been read; its size and type follow.
bool ZEB_FileStream::EnterList(bool& isMove) {
    unsigned char sizeAndType[kContainerHeaderBytes - kTagBytes];
    if (!ReadExactly(sizeAndType, sizeof sizeAndType)) return false;
    isMove = TagIs(reinterpret_cast<const char*>(sizeAndType + 4), "MOVE");
    return true;
}

// The chunk's tag has been read; its size follows.
bool ZEB_FileStream::ParseChunk(const char* tag) {
    struct Handler {
        const char* tag;
        bool (ZEB_FileStream::*read)(int size);
    };
    static constexpr Handler kHandlers[] = {
        {"F_IF", &ZEB_FileStream::ReadFileInfoChunk},
        {"V_IF", &ZEB_FileStream::ReadVideoInfoChunk},
        {"A_IF", &ZEB_FileStream::ReadAudioInfoChunk},
        {"SUBS", &ZEB_FileStream::ReadSectionChunk},
    };

    unsigned char sizeField[kChunkHeaderBytes - kTagBytes];
    if (!ReadExactly(sizeField, sizeof sizeField)) return false;
    const int size = LoadLE32Signed(sizeField);
    for (const Handler& handler : kHandlers) {
        if (TagIs(tag, handler.tag)) return (this->*handler.read)(size);
    }
    return SkipChunk(size);
}

bool ZEB_FileStream::ReadFileInfoChunk(int size) {
    if (size < FILE_INFO::kSize) return false;
    unsigned char body[FILE_INFO::kSize];
    if (!ReadExactly(body, sizeof body)) return false;
    m_fileInfo = FILE_INFO::Decode(body);
    if (!SkipForward(size - FILE_INFO::kSize)) return false;

    const std::uint32_t count = m_fileInfo.sectionCount;
    if (count == 0 || !SectionsFitInFile(count)) return false;
    const std::size_t tableBytes = static_cast<std::size_t>(count) * SectionEntry::kSize;
    // Entries that no SUBS chunk fills read as zeros.
    m_chunkedSections.reset(new (std::nothrow) unsigned char[tableBytes]());
    if (m_chunkedSections == nullptr) return false;
    m_sectionTable = m_chunkedSections.get();
    m_sectionCount = static_cast<int>(count);
    m_sectionsRead = 0;
    return true;
}

// Every announced section needs a SUBS chunk further on, so a count that
// the rest of the file cannot hold comes from a damaged or forged header.
bool ZEB_FileStream::SectionsFitInFile(std::uint32_t count) {
    const std::int64_t position = m_file.Tell64();
    if (position < 0 || position > m_fileSize) return false;
    const std::int64_t remaining = m_fileSize - position;
    return static_cast<std::int64_t>(count) * kSmallestSectionChunk <= remaining;
}

bool ZEB_FileStream::ReadVideoInfoChunk(int size) {
    if (size < VIDEO_INFO::kSize) return false;
    unsigned char body[VIDEO_INFO::kSize];
    if (!ReadExactly(body, sizeof body)) return false;
    m_videoInfo = VIDEO_INFO::Decode(body);
    if (!SkipForward(size - VIDEO_INFO::kSize)) return false;
    m_encoderType = m_videoInfo.encoderType;
    m_videoFormat = m_videoInfo.videoFormat;
    return true;
}

bool ZEB_FileStream::ReadAudioInfoChunk(int size) {
    if (size < AUDIO_INFO::kSize) return false;
    unsigned char body[AUDIO_INFO::kSize];
    if (!ReadExactly(body, sizeof body)) return false;
    m_audioInfo = AUDIO_INFO::Decode(body);
    return SkipForward(size - AUDIO_INFO::kSize);
}

bool ZEB_FileStream::ReadSectionChunk(int size) {
    if (m_chunkedSections == nullptr) return false;  // no F_IF chunk came before
    if (size < SectionEntry::kSize) return false;
    if (static_cast<std::uint32_t>(m_sectionsRead) >= m_fileInfo.sectionCount) return false;
    unsigned char* entry =
        m_chunkedSections.get() + static_cast<std::size_t>(m_sectionsRead) * SectionEntry::kSize;
    if (!ReadExactly(entry, SectionEntry::kSize)) return false;
    if (!SkipForward(size - SectionEntry::kSize)) return false;
    ++m_sectionsRead;
    return true;
}

bool ZEB_FileStream::SkipChunk(int size) { return size >= 0 && SkipForward(size); }
