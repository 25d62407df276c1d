#include "streams/outputfilestream.h"
#include "streams/tempfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// The folder part of a path with its slash ("" for a name in the current folder).
std::string FolderPrefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What stands at a target path: nothing or a regular file (or a link to one), which the new
// file replaces; a character device, a pipe or a socket, also through a symbolic link
// (/dev/stdout), which is written into; a block device, which is neither (a typing error must
// not overwrite a disk, nor take away its device node).
enum class ETarget { eReplaced, eWrittenInto, eRefused };
ETarget TargetKind(const std::string& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return ETarget::eReplaced;
    return S_ISBLK(st.st_mode) ? ETarget::eRefused : ETarget::eWrittenInto;
}

// The folder, with its slash, of a target's temporary files: the target's own, so that the
// rename stays on one file system; the temporary folder for a target written into.
std::string TemporaryFolder(const std::string& target, ETarget kind) {
    if (kind != ETarget::eWrittenInto)
        return FolderPrefix(target);
    CFile folder;
    folder.SetToTempDirectory();
    std::string path = folder.GetPath() != nullptr ? folder.GetPath() : "/tmp";
    if (path.back() != '/')
        path += '/';
    return path;
}

// The system's error number that the last failed file operation of this thread left (a file
// stream reports its failures so), EIO when it left another code.
int LastSystemError() {
    const uint32_t code = CTLSError::Get()->GetCode();
    return code > 0 && code <= 0x7FFF ? static_cast<int>(code) : EIO;
}

const char kTemporaryPrefix[] = ".pdfa-";

// The process id of a temporary file's name ".pdfa-<id>-XXXXXX"; 0 for any other name.
pid_t TemporaryOwner(const char* name) {
    const std::size_t nPrefix = sizeof kTemporaryPrefix - 1;
    if (std::strncmp(name, kTemporaryPrefix, nPrefix) != 0)
        return 0;
    const char* p = name + nPrefix;
    long long id = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && p - digits < 10)
        id = id * 10 + (*p++ - '0');
    if (p == digits || *p != '-' || std::strlen(p + 1) != 6 || id <= 0 || id > 0x7FFFFFFF)
        return 0;
    return static_cast<pid_t>(id);
}

// A data flush of the file at a path when it is another file than the open descriptor's (a
// rewrite renamed over the temporary file): the data that Commit puts in place is durable.
bool SyncPathIfReplaced(int fd, const std::string& path) {
    struct stat own, there;
    if (::fstat(fd, &own) != 0 || ::stat(path.c_str(), &there) != 0)
        return false;
    if (own.st_dev == there.st_dev && own.st_ino == there.st_ino)
        return true;
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (other < 0)
        return false;
    const bool bDone = ::fsync(other) == 0;
    const int saved = errno;
    ::close(other);
    errno = saved;
    return bDone;
}

} // namespace

COutputFileStream::SCreated COutputFileStream::Create(const char* targetPath, IErrorContext* errorContext) {
    const std::string target = targetPath != nullptr ? targetPath : "";
    if (target.empty()) {
        ReportFileError(errorContext, ENOENT, "");
        return {-1, std::string(), -1, false};
    }
    struct stat st;
    if (target.back() == '/' || (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        ReportFileError(errorContext, EISDIR, target.c_str());
        return {-1, std::string(), -1, false};
    }
    const ETarget kind = TargetKind(target);
    if (kind == ETarget::eRefused) {
        ReportFileError(errorContext, EPERM, target.c_str());
        return {-1, std::string(), -1, false};
    }
    const bool bIntoTarget = kind == ETarget::eWrittenInto;
    const std::string folder = TemporaryFolder(target, kind);
    // A name of bounded length next to the target, so that a target name of any length works;
    // the process id and the lock tell a later run whether the file is still in use.
    std::string pattern = folder + kTemporaryPrefix + std::to_string(::getpid()) + "-XXXXXX";
    // A signal handler that removes the open temporary files knows this one from its creation on.
    const CSignalsBlocked blocked;
    const int fd = CreateUniqueFile(pattern, errorContext, target.c_str());
    if (fd < 0)
        return {-1, std::string(), -1, false};
    const int slot = KeepOpenTemporary(pattern);
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    // A file system without permissions (FAT) keeps what it has; that is no reason to fail.
    // The temporary file of a device stays the owner's alone: it never becomes the target.
    if (!bIntoTarget)
        (void)::fchmod(fd, 0666 & ~CurrentUmask());
    return {fd, pattern, slot, bIntoTarget};
}

COutputFileStream::COutputFileStream(const char* targetPath, IErrorContext* errorContext)
    : COutputFileStream(targetPath, errorContext, Create(targetPath, errorContext)) {}

COutputFileStream::COutputFileStream(const char* targetPath, IErrorContext* errorContext, SCreated created)
    : CFileStream(created.fd, targetPath, true, errorContext),
      m_target(targetPath != nullptr ? targetPath : ""), m_temporary(std::move(created.temporary)),
      m_nOpenSlot(created.openSlot), m_bIntoTarget(created.bIntoTarget) {}

COutputFileStream::~COutputFileStream() {
    if (!m_bCommitted && !m_temporary.empty()) {
        Close();
        ::unlink(m_temporary.c_str());
    }
    DropOpenTemporary(m_nOpenSlot);
}

void COutputFileStream::SetWriteFailed(int errnum) {
    if (m_bWriteFailed)
        return;
    m_bWriteFailed = true;
    m_nWriteError = errnum > 0 && errnum <= 0x7FFF ? errnum : EIO;
}

std::size_t COutputFileStream::Write(const unsigned char* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t step = CFileStream::Write(data + done, n - done);
        if (step == 0)
            break;
        done += step;
    }
    if (n > 0 && done < n && !m_bWriteFailed) {
        // The file stream left the system's error number as the thread's last error.
        SetWriteFailed(IsValid() ? LastSystemError() : EBADF);
        ReportFileError(GetErrorContext(), m_nWriteError, m_target.c_str());
    }
    return done;
}

int COutputFileStream::RemoveStaleTemporaries(const char* targetPath) {
    const std::string target = targetPath != nullptr ? targetPath : "";
    const std::string prefix = TemporaryFolder(target, TargetKind(target));
    const std::string folder = prefix.empty() ? "." : prefix;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    const int dirFd = ::dirfd(dir);
    int nRemoved = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        // A process that runs (or that this user may not signal) still owns its file.
        if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened, named;
        // A lock held (over a shared file system, by another machine's run) keeps the file too.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++nRemoved;
        ::close(fd);
    }
    ::closedir(dir);
    return nRemoved;
}

bool COutputFileStream::Abandon(int errnum, bool bReport) {
    if (m_nWriteError == 0)
        m_nWriteError = errnum > 0 && errnum <= 0x7FFF ? errnum : EIO;
    if (bReport)
        ReportFileError(GetErrorContext(), errnum, m_target.c_str());
    Close();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    DropOpenTemporary(m_nOpenSlot);
    return false;
}

bool COutputFileStream::Commit() {
    if (m_bCommitted) {
        if (!m_bFlushOnCommit || Sync())
            return true;
        ReportFileError(GetErrorContext(), errno, m_target.c_str());
        return false;
    }
    if (m_temporary.empty())
        return false; // nothing was made; the failure was reported then
    if (!IsValid())
        return Abandon(EBADF);
    if (m_bWriteFailed)
        return Abandon(m_nWriteError, false); // reported when the write failed
    if (m_bFlushOnCommit && (!Sync() || !SyncPathIfReplaced(m_fd, m_temporary)))
        return Abandon(errno);
    if (m_bIntoTarget) {
        if (const int nError = WriteIntoTarget(); nError != 0)
            return Abandon(nError);
        // The stream keeps reading the data it wrote (the descriptor outlives the name).
        (void)::unlink(m_temporary.c_str());
    } else if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        return Abandon(errno);
    }
    m_bCommitted = true;
    m_temporary.clear();
    DropOpenTemporary(m_nOpenSlot);
    if (m_bFlushOnCommit && !m_bIntoTarget)
        SyncFolder(m_target);
    return true;
}

int COutputFileStream::WriteIntoTarget() const {
    // By path: a rewrite may have replaced the temporary file since the stream made it.
    CObjectPtr<CFileStream> pSource(new CFileStream(m_temporary.c_str(), CFileStream::eRead));
    if (!pSource->IsValid())
        return LastSystemError();
    int fd;
    do {
        fd = ::open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    CObjectPtr<CFileStream> pTarget(new CFileStream(fd, m_target.c_str(), true, nullptr));
    return pTarget->CopyFrom(pSource.Get()) && pTarget->Close() ? 0 : LastSystemError();
}

} // namespace BSE
