/*
 * Writes bytes to a ".part" file or straight to a special target. The first failed write is
 * remembered and makes Commit throw. Commit closes before it renames and sets m_committed last, so
 * an error at any step leaves the destructor to discard the temporary file.
 */
#include "OutputFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "CommandError.h"

namespace lpcli {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

bool ExistsAsOtherThanPlainFile(const std::filesystem::path& path) {
    std::error_code ec;
    // Does not follow links, so a symbolic link to a plain file counts as other too.
    const auto status = std::filesystem::symlink_status(path, ec);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target) : m_target(std::move(target)) {
    if (!ExistsAsOtherThanPlainFile(m_target)) {
        // Beside the target, so that the final rename stays on one file system.
        m_temporary = m_target;
        // Appends to the name: "a.bin" becomes "a.bin.part".
        m_temporary += ".part";
    }
    const auto& path = m_temporary.empty() ? m_target : m_temporary;
    m_file = std::fopen(path.string().c_str(), "wb");
    if (m_file == nullptr) {
        throw CommandError(m_target.string(), "cannot create output file: " + ErrnoText(errno));
    }
}

OutputFile::~OutputFile() {
    if (!m_committed) {
        Discard();
    }
}

bool OutputFile::Write(const void* data, std::size_t length) {
    if (m_failed) {
        return false;
    }
    if (length > 0 && std::fwrite(data, 1, length, m_file) != length) {
        // The text is set before the atomic flag, so a thread that sees m_failed can read
        // m_failure.
        m_failure = "cannot write output file: " + ErrnoText(errno);
        m_failed = true;
        return false;
    }
    m_written += length;
    return true;
}

void OutputFile::Commit() {
    if (m_failed) {
        throw CommandError(m_target.string(), m_failure);
    }
    // Closing flushes buffered bytes and can fail, for instance on a full disk. The pointer is
    // cleared either way, since a stream must not be closed twice.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!closed) {
        throw CommandError(m_target.string(), "cannot write output file: " + ErrnoText(errno));
    }
    if (!m_temporary.empty()) {
        std::error_code ec;
        std::filesystem::rename(m_temporary, m_target, ec);
        if (ec) {
            throw CommandError(m_target.string(),
                               "cannot move output file in place: " + ec.message());
        }
    }
    m_committed = true;
}

void OutputFile::Discard() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_temporary, ec);
    }
}

}  // namespace lpcli
