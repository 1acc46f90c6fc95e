#include "FileMapping.h"

#if defined(_WIN32)

namespace lpcli {

FileMapping::FileMapping(const std::string& /*path*/, std::int64_t /*size*/) {}
FileMapping::~FileMapping() = default;
bool FileMapping::Copy(std::int64_t /*offset*/, unsigned char* /*bytes*/,
                       std::int64_t /*length*/) const {
    return false;
}

}  // namespace lpcli

#else

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace lpcli {
namespace {

// Where a copy from a mapping on this thread goes on when its page is gone.
thread_local sigjmp_buf* t_onFault = nullptr;
struct sigaction g_previous {};

void OnBusError(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) {
    if (t_onFault != nullptr) {
        siglongjmp(*t_onFault, 1);
    }
    // Not a copy of ours: the fault recurs under the handler before ours.
    sigaction(SIGBUS, &g_previous, nullptr);
}

void CatchBusErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // Not blocked while it runs: the jump out keeps the signal mask as it is.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previous);
    });
}

}  // namespace

FileMapping::FileMapping(const std::string& path, std::int64_t size) {
    if (size <= 0 || static_cast<std::uint64_t>(size) > SIZE_MAX) {
        return;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    void* data = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (data == MAP_FAILED) {
        return;
    }
    CatchBusErrors();
    m_data = static_cast<const unsigned char*>(data);
    m_size = size;
}

FileMapping::~FileMapping() {
    if (m_data != nullptr) {
        munmap(const_cast<unsigned char*>(m_data), static_cast<size_t>(m_size));
    }
}

bool FileMapping::Copy(std::int64_t offset, unsigned char* bytes, std::int64_t length) const {
    if (m_data == nullptr || offset < 0 || length < 0 || offset > m_size ||
        length > m_size - offset) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    sigjmp_buf onFault;
    // The mask is left alone: saving it would cost a system call per copy.
    if (sigsetjmp(onFault, 0) != 0) {
        t_onFault = nullptr;
        return false;
    }
    t_onFault = &onFault;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(bytes, m_data + offset, static_cast<size_t>(length));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_onFault = nullptr;
    return true;
}

}  // namespace lpcli

#endif
