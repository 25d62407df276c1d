/*
 * Serves a POSIX descriptor as a byte stream, opened from a path or taken over from a creator.
 * Adopt decides once whether the descriptor is a regular file; that flag then selects between
 * pread/pwrite at the stream's own position and plain read/write in sequence. One call moves at
 * most 1 GiB and may move fewer bytes than asked, so callers loop. A failed open goes through
 * Fail, which leaves the descriptor at -1, the state the operations test before touching the file.
 */
#include "streams/filestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>

#include "base/lasterror.h"
#include "streams/file.h"

namespace BSE {

namespace {

// One system call moves at most this much, so that counts stay within ssize_t.
constexpr std::size_t kMaxIo = std::size_t(1) << 30;

} // namespace

CFileStream::CFileStream(const char* path, int mode, IErrorContext* errorContext)
    : m_path(path != nullptr ? path : ""), m_pErrorContext(errorContext) {
    if (m_path.empty()) {
        const int fd = mode == eRead ? STDIN_FILENO
                       : mode == eWrite ? STDOUT_FILENO
                       : mode == eWriteStdErr ? STDERR_FILENO
                                              : -1;
        // Mode 3 and unknown modes have no standard descriptor, so an empty path ends as ENOENT.
        if (fd < 0) {
            Fail(ENOENT);
            return;
        }
        // Close then merely forgets the descriptor; really closing it would take it away from the
        // rest of the process.
        m_bOwnsFd = false;
        m_bWritable = mode != eRead;
        Adopt(fd);
        return;
    }
    m_bWritable = mode != eRead;
    int flags = O_CLOEXEC;
    switch (mode) {
    case eRead:
        flags |= O_RDONLY;
        break;
    case eWrite:
    case eWriteStdErr:
        // Reading is allowed as well, because a clone reads through a duplicate of this
        // descriptor.
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case eReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    default:
        Fail(EINVAL);
        return;
    }
    int fd;
    do {
        fd = ::open(m_path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (mode == eRead && S_ISCHR(st.st_mode))) {
        const int errnum = S_ISDIR(st.st_mode) ? EISDIR : S_ISCHR(st.st_mode) ? ESPIPE : errno;
        ::close(fd);
        Fail(errnum);
        return;
    }
    Adopt(fd);
}

CFileStream::CFileStream(int fd, const char* path, bool writable, IErrorContext* errorContext)
    : m_path(path != nullptr ? path : ""), m_pErrorContext(errorContext), m_bWritable(writable) {
    // A negative descriptor leaves an invalid stream; its creator reported why.
    if (fd < 0)
        return;
    Adopt(fd);
    // Adopt takes over the descriptor's current offset; a stream made this way starts at 0
    // instead, as Clone needs.
    m_nPosition = 0;
}

CFileStream::~CFileStream() {
    Close();
}

void CFileStream::Adopt(int fd) {
    m_fd = fd;
    struct stat st;
    // If fstat fails, the stream falls back to sequential access and refuses Seek and Clone.
    m_bSeekable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (m_bSeekable) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        m_nPosition = at > 0 ? static_cast<std::int64_t>(at) : 0;
    }
}

void CFileStream::Fail(int errnum) {
    m_fd = -1;
    ReportFileError(m_pErrorContext, errnum, m_path.c_str());
}

bool CFileStream::Close() {
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    // Cleared before closing, so that a second Close, such as the destructor's, cannot hit a
    // number the system has since given to another file.
    m_fd = -1;
    if (!m_bOwnsFd)
        return true;
    if (::close(fd) != 0 && errno != EINTR) {
        ReportFileError(m_pErrorContext, errno, m_path.c_str());
        return false;
    }
    return true;
}

bool CFileStream::Sync() {
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}

std::int64_t CFileStream::GetLength() {
    if (m_fd < 0 || !m_bSeekable)
        return -1;
    if (m_nLength >= 0)
        return m_nLength;
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return -1;
    const auto nLength = static_cast<std::int64_t>(st.st_size);
    // A clone asks again each time, since the original may still be writing to the file.
    if (m_bOwnLength)
        m_nLength = nLength;
    return nLength;
}

bool CFileStream::Seek(std::int64_t position) {
    if (m_fd < 0 || !m_bSeekable)
        return false;
    // With a length of 100, -10 becomes 90, -100 becomes 0 and -101 is refused.
    if (position < 0) {
        const std::int64_t length = GetLength();
        if (length < 0 || position < -length)
            return false;
        position += length;
    }
    // A read-only file cannot be positioned behind its end; a writable one can
    // (writing there leaves a hole).
    if (!m_bWritable && position > GetLength())
        return false;
    m_nPosition = position;
    return true;
}

bool CFileStream::Skip(std::int64_t n) {
    if (m_fd < 0)
        return false;
    if (!m_bSeekable)
        return IBasicStream<unsigned char>::Skip(n);
    const std::int64_t length = GetLength();
    if (n < 0) {
        // The position may already lie behind the end after a Seek on a writable file; it is not
        // moved back.
        m_nPosition = std::max(m_nPosition, length);
        return true;
    }
    // With length 100 and position 90, skipping 10 succeeds, while 11 stops at 100 and answers
    // false.
    if (n > length - m_nPosition) {
        m_nPosition = std::max(m_nPosition, length);
        return false;
    }
    m_nPosition += n;
    return true;
}

std::size_t CFileStream::Read(unsigned char* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadEx(buffer, n);
    // An error looks like the end of the data here; ReadEx keeps the two apart.
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::ptrdiff_t CFileStream::ReadEx(unsigned char* buffer, std::size_t n) {
    if (m_fd < 0 || buffer == nullptr)
        return -1;
    if (n == 0)
        return 0;
    n = std::min(n, kMaxIo);
    ssize_t got;
    do {
        got = m_bSeekable ? ::pread(m_fd, buffer, n, static_cast<off_t>(m_nPosition))
                          : ::read(m_fd, buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        ReportFileError(nullptr, errno, m_path.c_str());
        return -1;
    }
    // Pipes are counted too, so Tell works without positioning.
    m_nPosition += got;
    return got;
}

std::size_t CFileStream::Write(const unsigned char* data, std::size_t n) {
    if (m_fd < 0 || data == nullptr || n == 0)
        return 0;
    n = std::min(n, kMaxIo);
    ssize_t done;
    do {
        done = m_bSeekable ? ::pwrite(m_fd, data, n, static_cast<off_t>(m_nPosition))
                           : ::write(m_fd, data, n);
    } while (done < 0 && errno == EINTR);
    // Zero bytes written for a non-empty request counts as EIO, so that the caller sees a failure
    // with a reported cause.
    if (done <= 0) {
        ReportFileError(nullptr, done < 0 ? errno : EIO, m_path.c_str());
        return 0;
    }
    m_nPosition += done;
    // A known length only grows: with 100, writing 20 bytes at 50 leaves 100, at 90 gives 110. An
    // unknown one stays -1 until asked for.
    if (m_nLength >= 0)
        m_nLength = std::max(m_nLength, m_nPosition);
    return static_cast<std::size_t>(done);
}

IStreamBase<unsigned char>* CFileStream::Clone() {
    if (m_fd < 0 || !m_bSeekable)
        return nullptr;
    // Duplicated descriptors share one file offset; the clone is independent only because regular
    // files are read with pread at its own position.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        ReportFileError(m_pErrorContext, errno, m_path.c_str());
        return nullptr;
    }
    auto* pClone = new CFileStream(fd, m_path.c_str(), false, m_pErrorContext);
    pClone->m_bOwnLength = false;
    return pClone;
}

} // namespace BSE
