/*
 * Appends trace lines to a file named by an environment variable. Configure opens the file and
 * sets g_enabled, which TraceV reads first so that nothing is formatted while tracing is off. An
 * enabled call formats its message without a lock, then takes the mutex, builds the line and
 * writes it under a file lock. The mutex guards the descriptor and the product name, and g_enabled
 * changes only while it is held.
 */
#include "base/trace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace BSE {

namespace {

// Messages longer than this are cut; a trace line never grows without bound.
constexpr size_t kMaxMessageBytes = 16384;

constexpr char kHeader[] = "Time,Process,Thread,Severity,Product,Component,Message\n";

// Constant-initialised, so it is valid before any static constructor runs.
std::atomic<bool> g_enabled{false};

// Appends one field, quoted only when needed: a "b" becomes "a ""b""", while plain text goes in as
// it is. Null gives an empty field.
void AppendField(std::string& line, const char* text) {
    if (text == nullptr)
        text = "";
    if (std::strpbrk(text, ",\"\r\n") == nullptr) {
        line += text;
        return;
    }
    line += '"';
    for (const char* p = text; *p; ++p) {
        if (*p == '"')
            line += '"';
        line += *p;
    }
    line += '"';
}

// write may take only part of the data or be interrupted by a signal, so the loop goes on from
// where the last call stopped.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void LockFile(int fd, int operation) {
    while (::flock(fd, operation) != 0 && errno == EINTR) {
    }
}

} // namespace

struct CTracer::Impl {
    std::mutex mutex;
    int fd = -1;
    std::string product;

    // Reads the environment and opens the file; called with the mutex held.
    void Configure() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        // Cleared first, so that each early return below leaves tracing off.
        g_enabled.store(false, std::memory_order_release);
        const char* name = std::getenv("PDF_TRACE_OUTPUT");
        if (name == nullptr || *name == '\0')
            return;
        std::string path(name);
        size_t pos = path.find("%s");
        if (pos != std::string::npos) {
            char date[16];
            std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            std::strftime(date, sizeof date, "%Y%m%d", &local);
            while (pos != std::string::npos) {
                path.replace(pos, 2, date);
                // The search goes on behind the inserted date, so each "%s" is replaced once. The
                // date is fixed here: a file opened before midnight stays in use until the next
                // Configure.
                pos = path.find("%s", pos + std::strlen(date));
            }
        }
        // O_APPEND puts each write at the current end of the file, also when other processes have
        // extended it; O_CLOEXEC keeps the descriptor out of programs started by exec.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0)
            g_enabled.store(true, std::memory_order_release);
    }
};

CTracer::CTracer() : m_pImpl(new Impl) {
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    m_pImpl->Configure();
}

CTracer::~CTracer() {
    if (m_pImpl->fd >= 0)
        ::close(m_pImpl->fd);
    delete m_pImpl;
}

CTracer& CTracer::Global() {
    static CTracer* tracer = new CTracer();
    return *tracer;
}

bool CTracer::IsEnabled() {
    // Makes sure the environment has been read; before that g_enabled is false whatever the
    // variable says.
    Global();
    return g_enabled.load(std::memory_order_acquire);
}

void CTracer::Reconfigure() {
    CTracer& tracer = Global();
    std::lock_guard<std::mutex> lock(tracer.m_pImpl->mutex);
    tracer.m_pImpl->Configure();
}

void CTracer::Trace(const char* severity, const char* component, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(severity, component, format, args);
    va_end(args);
}

void CTracer::TraceV(const char* severity, const char* component, const char* format,
                     va_list args) {
    if (!g_enabled.load(std::memory_order_acquire) || format == nullptr)
        return;
    try {
        // The message, formatted before taking the lock.
        std::string message;
        char small[512];
        va_list copy;
        // Formatting uses up an argument list, and a long message is formatted twice, so each pass
        // works on its own copy.
        va_copy(copy, args);
        int n = std::vsnprintf(small, sizeof small, format, copy);
        va_end(copy);
        if (n < 0)
            return;
        // n excludes the terminator: 511 bytes still fit into small, 512 need the second pass.
        if (static_cast<size_t>(n) < sizeof small) {
            message.assign(small, static_cast<size_t>(n));
        } else {
            size_t size = static_cast<size_t>(n) < kMaxMessageBytes ? static_cast<size_t>(n)
                                                                     : kMaxMessageBytes;
            // The extra byte takes the terminator of vsnprintf and is dropped again below. A
            // message of 20000 bytes is cut to 16384.
            message.resize(size + 1);
            va_copy(copy, args);
            std::vsnprintf(message.data(), size + 1, format, copy);
            va_end(copy);
            message.resize(size);
        }

        struct timeval tv {};
        ::gettimeofday(&tv, nullptr);
        std::tm local{};
        std::time_t seconds = tv.tv_sec;
        localtime_r(&seconds, &local);
        char time[40];
        size_t len = std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
        // Overwrites the terminator of strftime with the milliseconds: 7250 microseconds give
        // ".007".
        std::snprintf(time + len, sizeof time - len, ".%03d", static_cast<int>(tv.tv_usec / 1000));

        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        // Reconfigure may have closed the file since g_enabled was read, so the descriptor is
        // tested again under the mutex.
        if (m_pImpl->fd < 0)
            return;
        std::string line;
        line.reserve(message.size() + 128);
        line += time;
        line += ',';
        line += std::to_string(static_cast<long>(::getpid()));
        line += ',';
        line += std::to_string(static_cast<long>(::gettid()));
        line += ',';
        AppendField(line, severity);
        line += ',';
        AppendField(line, m_pImpl->product.c_str());
        line += ',';
        AppendField(line, component);
        line += ',';
        AppendField(line, message.c_str());
        line += '\n';

        int fd = m_pImpl->fd;
        LockFile(fd, LOCK_EX);
        // The size is read under the file lock; otherwise two processes starting on an empty file
        // could both write the header.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size == 0)
            WriteAll(fd, kHeader, sizeof kHeader - 1);
        WriteAll(fd, line.data(), line.size());
        LockFile(fd, LOCK_UN);
    } catch (...) {
        // Tracing never fails towards the caller.
    }
}

void CTracer::SetProductName(const char* name) {
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    try {
        m_pImpl->product = name ? name : "";
    } catch (...) {
    }
}

} // namespace BSE
