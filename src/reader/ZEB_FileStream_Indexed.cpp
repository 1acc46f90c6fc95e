// The indexed format (".kt7"): a fixed 57-byte header, the section table
// right behind it, then the run of frame records.
#include <new>

#include "reader/ZEB_FileStream.h"

bool ZEB_FileStream::ParseIndexedHeader() {
    if (m_indexHeader == nullptr) {
        m_indexHeader.reset(new (std::nothrow) unsigned char[kIndexHeaderBytes]());
        if (m_indexHeader == nullptr) return false;
    }
    // The smallest recording holds the header and one section entry.
    if (!ReadExactly(m_indexHeader.get(), INDEX_HEADER::kSize + SectionEntry::kSize)) return false;
    const INDEX_HEADER header = INDEX_HEADER::Decode(m_indexHeader.get());
    const int count = header.sectionCount;
    if (count == 0 || count > INDEX_HEADER::kMaxSections) return false;

    m_file.Seek(0, FILE_IO_BEGIN);
    if (!ReadExactly(m_indexHeader.get(), INDEX_HEADER::kSize + count * SectionEntry::kSize)) {
        return false;
    }
    m_sectionCount = count;
    m_encoderType = header.encoderType;
    m_sectionTable = m_indexHeader.get() + INDEX_HEADER::kSize;
    return true;
}
