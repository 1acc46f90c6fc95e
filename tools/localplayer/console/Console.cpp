/*
 * Sends data to standard output and messages to standard error, the messages filtered by two
 * process-wide flags that ConfigureConsole sets. Data() hands out one stream over a static
 * DataBuffer, which passes writes on to stdio and remembers a failure. CheckData belongs after the
 * last write, since bytes that stdio still buffers may fail only when flushed.
 */
#include "Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "CommandError.h"

namespace localplayer {
namespace {

bool g_quiet = false;
bool g_verbose = false;

// Standard output through stdio, keeping the errno of the first failed
// write: a stream's failure bit alone does not say why.
class DataBuffer : public std::streambuf {
public:
    int Error() const { return m_error; }
    bool Failed() const { return m_failed; }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return Put(s, static_cast<size_t>(n)) ? n : 0;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        return Put(&ch, 1) ? c : traits_type::eof();
    }
    int sync() override {
        errno = 0;
        if (std::fflush(stdout) != 0) {
            Fail();
        }
        return m_failed ? -1 : 0;
    }

private:
    bool Put(const char* s, size_t n) {
        // After a failure later writes are refused, so the output does not go on behind a hole.
        if (m_failed) {
            return false;
        }
        // Cleared so that a failure that sets no errno is kept as 0 and not as some older cause.
        errno = 0;
        if (std::fwrite(s, 1, n, stdout) != n) {
            Fail();
        }
        return !m_failed;
    }
    void Fail() {
        m_failed = true;
        m_error = errno;
    }

    bool m_failed = false;
    int m_error = 0;
};

DataBuffer& Buffer() {
    static DataBuffer buffer;
    return buffer;
}

}  // namespace

void ConfigureConsole(bool quiet, bool verbose) {
    g_quiet = quiet;
    // Quiet wins when both are asked for.
    g_verbose = verbose && !quiet;
}

bool Quiet() { return g_quiet; }
bool Verbose() { return g_verbose; }

void Warn(const std::string& subject, const std::string& text) {
    if (!g_quiet) {
        std::cerr << "localplayer: " << subject << ": warning: " << text << '\n';
    }
}

void Tell(const std::string& text, bool verboseOnly) {
    if (!g_quiet && (!verboseOnly || g_verbose)) {
        std::cerr << text << '\n';
    }
}

std::ostream& Data() {
    static std::ostream out(&Buffer());
    return out;
}

void CheckData() {
    Data().flush();
    if (!Buffer().Failed()) {
        return;
    }
    const int error = Buffer().Error();
    // EPIPE arrives here as an errno because InstallInterruptHandler ignores SIGPIPE, which would
    // otherwise end the process at the write.
    if (error == EPIPE) {
        throw ReaderGone{};
    }
    throw CommandError("standard output", std::string("cannot write: ") +
                                              (error != 0 ? std::strerror(error) : "write failed"));
}

}  // namespace localplayer
