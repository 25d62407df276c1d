#include "streams/outputfilestream.h"
#include "streams/tempfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/lasterror.h"
#include "streams/file.h"

namespace BSE {

namespace {

// The process's umask, read without changing it (umask(2) can only be read by setting it,
// which would race with files other threads create). 022 when it cannot be read.
mode_t CurrentUmask() {
    mode_t mask = 022;
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(line + 6, &end, 8);
            if (end != line + 6 && value <= 0777)
                mask = static_cast<mode_t>(value);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// Makes what was renamed in the folder durable; file systems that cannot do it are no error.
void SyncFolder(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

COutputFileStream::SCreated COutputFileStream::Create(const char* targetPath, IErrorContext* errorContext) {
    const std::string target = targetPath != nullptr ? targetPath : "";
    if (target.empty()) {
        ReportFileError(errorContext, ENOENT, "");
        return {-1, std::string()};
    }
    struct stat st;
    if (target.back() == '/' || (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        ReportFileError(errorContext, EISDIR, target.c_str());
        return {-1, std::string()};
    }
    // A name of fixed length next to the target, so that a target name of any length works.
    const std::size_t slash = target.rfind('/');
    std::string pattern = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    pattern += ".pdfa-XXXXXX";
    const int fd = CreateUniqueFile(pattern, errorContext, target.c_str());
    if (fd < 0)
        return {-1, std::string()};
    // A file system without permissions (FAT) keeps what it has; that is no reason to fail.
    (void)::fchmod(fd, 0666 & ~CurrentUmask());
    return {fd, pattern};
}

COutputFileStream::COutputFileStream(const char* targetPath, IErrorContext* errorContext)
    : COutputFileStream(targetPath, errorContext, Create(targetPath, errorContext)) {}

COutputFileStream::COutputFileStream(const char* targetPath, IErrorContext* errorContext, SCreated created)
    : CFileStream(created.fd, targetPath, true, errorContext), m_target(targetPath != nullptr ? targetPath : ""),
      m_temporary(std::move(created.temporary)) {}

COutputFileStream::~COutputFileStream() {
    if (!m_bCommitted && !m_temporary.empty()) {
        Close();
        ::unlink(m_temporary.c_str());
    }
}

std::size_t COutputFileStream::Write(const unsigned char* data, std::size_t n) {
    const std::size_t done = CFileStream::Write(data, n);
    if (n > 0 && done == 0 && !m_bWriteFailed) {
        // The file stream left the system's error number as the thread's last error.
        const uint32_t code = IsValid() ? CTLSError::Get()->GetCode() : EBADF;
        m_bWriteFailed = true;
        m_nWriteError = code > 0 && code <= 0x7FFF ? static_cast<int>(code) : EIO;
    }
    return done;
}

bool COutputFileStream::Abandon(int errnum) {
    ReportFileError(GetErrorContext(), errnum, m_target.c_str());
    Close();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    return false;
}

bool COutputFileStream::Commit() {
    if (m_bCommitted) {
        if (Sync())
            return true;
        ReportFileError(GetErrorContext(), errno, m_target.c_str());
        return false;
    }
    if (m_temporary.empty())
        return false; // nothing was made; the failure was reported then
    if (!IsValid())
        return Abandon(EBADF);
    if (m_bWriteFailed)
        return Abandon(m_nWriteError);
    if (!Sync())
        return Abandon(errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return Abandon(errno);
    m_bCommitted = true;
    m_temporary.clear();
    SyncFolder(m_target);
    return true;
}

} // namespace BSE
