#include "reader/BaseFile_IO.h"

#include <cstdint>
#include <limits>
#include <locale>
#include <stdexcept>

namespace {

struct FlagMode {
    int flag;
    std::ios_base::openmode mode;
};

constexpr FlagMode kFlagModes[] = {
    {FILE_IO_READ, std::ios_base::in},       {FILE_IO_WRITE, std::ios_base::out},
    {FILE_IO_BINARY, std::ios_base::binary}, {FILE_IO_APPEND, std::ios_base::app},
    {FILE_IO_ATEND, std::ios_base::ate},     {FILE_IO_TRUNCATE, std::ios_base::trunc},
};

std::ios_base::openmode ModeFromFlags(int flags) {
    std::ios_base::openmode mode{};
    for (const FlagMode& entry : kFlagModes) {
        if ((flags & entry.flag) != 0) mode |= entry.mode;
    }
    return mode;
}

// Positions beyond the signed 32-bit range are not representable here.
int ToInt32Position(std::streamoff position) {
    if (position < 0 || position > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<int>(position);
}

void UseUserLocale() {
    try {
        std::locale::global(std::locale(""));
    } catch (const std::runtime_error&) {
        // The user's locale is not installed here; open with the one in force.
    }
}

}  // namespace

bool BaseFile_IO::Open(const char* path) {
    return OpenWithMode(path, std::ios_base::in | std::ios_base::out | std::ios_base::binary);
}

bool BaseFile_IO::Open(const char* path, int flags) {
    return OpenWithMode(path, ModeFromFlags(flags));
}

bool BaseFile_IO::OpenWithMode(const char* path, std::ios_base::openmode mode) {
    if (path == nullptr) return false;
    if (m_stream.is_open()) m_stream.close();
    UseUserLocale();
    // Standard streams open with the platform's default sharing, which lets
    // others read and write the file while it is open.
    m_stream.open(path, mode);
    std::locale::global(std::locale::classic());
    return m_stream.is_open();
}

void BaseFile_IO::Close() { m_stream.close(); }

int BaseFile_IO::Read(char* buffer, int length) {
    if (buffer == nullptr || length <= 0) return 0;
    m_stream.read(buffer, length);
    return static_cast<int>(m_stream.gcount());
}

int BaseFile_IO::Write(const char* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    const std::streamoff before = m_stream.tellp();
    m_stream.write(data, length);
    const std::streamoff after = m_stream.tellp();
    if (before < 0 || after < 0) return 0;
    return static_cast<int>(after - before);
}

int BaseFile_IO::Seek(int offset, int origin) {
    switch (origin) {
        case FILE_IO_BEGIN:
            m_stream.seekg(offset, std::ios_base::beg);
            return Tell();
        case FILE_IO_CURRENT: {
            const int base = Tell();
            m_stream.seekg(offset, std::ios_base::cur);
            return Tell() - base;
        }
        case FILE_IO_END: {
            const int base = GetSize();
            m_stream.seekg(offset, std::ios_base::end);
            return Tell() - base;
        }
        default:
            return Tell();
    }
}

int BaseFile_IO::Tell() { return ToInt32Position(m_stream.tellg()); }

int BaseFile_IO::GetSize() {
    const std::streamoff position = m_stream.tellg();
    m_stream.seekg(0, std::ios_base::end);
    const std::streamoff size = m_stream.tellg();
    m_stream.seekg(position, std::ios_base::beg);
    return ToInt32Position(size);
}
